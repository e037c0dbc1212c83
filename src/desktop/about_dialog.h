#pragma once
// TFormAbout: the application name, the program's version and the notice with the current year.
// Created each time it is opened.
#include <QDateTime>
#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;

namespace corvane {

// The program's version as four numbers joined by "." (major, minor, release, build), from the
// build's project version; the empty text when the build carries none.
QString GetAppVersion();

class TFormAbout : public QDialog {
    Q_OBJECT
public:
    // now gives the local date and time (a test may fix it).
    explicit TFormAbout(QWidget* parent = nullptr,
                        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); });

    QLabel* Image1 = nullptr;
    QLabel* lblApplicationName = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblCompany = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* lblGuide = nullptr;   // a link to the guides
    QPushButton* btnOK = nullptr;

    void FormCreate();

signals:
    // The user followed the guide's link; the window opens it as Help does.
    void guideRequested();

private:
    std::function<QDateTime()> now_;
};

}  // namespace corvane
