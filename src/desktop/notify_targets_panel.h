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
    // The web hook as the list's first kind, "Custom web request", shown by what of its address
    // may be shown; an empty address takes it out of the list. Its values stay the page's.
    void ShowWebRequest(const std::string& url);

signals:
    // The custom web request is chosen and Send Test or Remove was clicked.
    void webRequestTestRequested();
    void webRequestRemoveRequested();
    // The add form's custom web request: its address, for the page's web hook fields.
    void webRequestAdded(const std::string& url);

private:
    void AddClicked();
    void RemoveClicked();
    void TestClicked();
    // Runs a command; an older service's close turns the panel off, a refusal is shown.
    void Ask(const std::function<void(ControlClient&)>& command);
    void ShowUnsupported();
    void SelectionChanged();
    int ChosenNumber() const;  // the chosen push target, 1-based; 0 when none is chosen
    bool WebRequestChosen() const;
    void Fill(const std::vector<std::string>& targets);

    UserDialogs* dialogs_ = nullptr;
    ControlClientOptions options_;
    bool supported_ = true;
    std::vector<std::string> targets_;  // as the service lists them
    QString webRequest_;                // its row's text; empty when there is no web request

    QLabel* lblPushTargetsNote = nullptr;
    QListWidget* lstPushTargets = nullptr;
    QPushButton *btnAddPushTarget = nullptr, *btnRemovePushTarget = nullptr, *btnTestPushTarget = nullptr;
};

}  // namespace corvane
