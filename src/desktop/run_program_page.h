#pragma once
// The Run Program page (hidden as delivered): a program started at each change.
#include <QString>

#include "desktop/settings_page.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane {

class RunProgramPage : public SettingsPage {
    Q_OBJECT
public:
    explicit RunProgramPage(QWidget* parent = nullptr);

    QString ProgramPath() const;
    void SetProgramPath(const QString& path);

signals:
    void selectProgramRequested();
    void testProgramRequested();

private:
    QLabel *Label7 = nullptr, *Label8 = nullptr, *Label20 = nullptr;
    QLineEdit* txtProgram = nullptr;
    QPushButton *btnSelectProgram = nullptr, *btnTestProgram = nullptr;
};

}  // namespace corvane
