#pragma once
// The push targets the service keeps: listed by scheme and host, added through a form per
// service, removed and tested one at a time. Each action is one control command; an older
// service closes them, and the panel then says it does not support push targets.
#include <QGroupBox>
#include <functional>

#include "protocol/control_client.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace corvane {

class UserDialogs;

class NotifyTargetsPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit NotifyTargetsPanel(QWidget* parent = nullptr);

    // Where the commands go and where questions and results are shown; before this the
    // panel stays empty.
    void Attach(UserDialogs& dialogs, const ControlClientOptions& options);
    // Reads the list again from the service.
    void Refresh();

private:
    void AddClicked();
    void RemoveClicked();
    void TestClicked();
    // Runs a command; an older service's close turns the panel off, a refusal is shown.
    void Ask(const std::function<void(ControlClient&)>& command);
    void ShowUnsupported();
    void SelectionChanged();
    int ChosenNumber() const;  // 1-based, 0 when none is chosen

    UserDialogs* dialogs_ = nullptr;
    ControlClientOptions options_;
    bool supported_ = true;

    QLabel* lblPushTargetsNote = nullptr;
    QListWidget* lstPushTargets = nullptr;
    QPushButton *btnAddPushTarget = nullptr, *btnRemovePushTarget = nullptr, *btnTestPushTarget = nullptr;
};

}  // namespace corvane
