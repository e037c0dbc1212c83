#pragma once
// TFormError: shows the mail component's log after a failed test message and lets the user
// copy it. One instance lives for the whole run and is reused for every failure.
#include <QDialog>

#include "alerts/alert_channel_kind.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace corvane {

// What a failed test sent: the dialog's heading and advice name it.

class TFormError : public QDialog {
    Q_OBJECT
public:
    explicit TFormError(QWidget* parent = nullptr);

    // Names what failed and puts the whole reason into the memo.
    void ShowFailure(FailedSend what, const QString& reason);

    QLabel* AdvOfficeImage2 = nullptr;
    QLabel* StaticText1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* AdvGlowButton1 = nullptr;   // Copy Error Message
    QPushButton* AdvGlowButton2 = nullptr;   // Close

public slots:
    void AdvGlowButton1Click();
    void AdvGlowButton2Click();
};

}  // namespace corvane
