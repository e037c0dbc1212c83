#pragma once
// The dialog that adds a push target: a service, then its few fields; or the custom web request,
// whose address it takes (its other parts are on the page).
#include <QDialog>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "push/push_form.h"

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;

namespace corvane {

class NotifyTargetDialog : public QDialog {
    Q_OBJECT
public:
    // Adding hands the URL to submit, which answers why it was refused ("" when taken); a
    // refusal is shown in the dialog, which stays open with what was typed.
    // webRequest: the address is the custom web request's (the page's web hook), not a push
    // target's URL.
    using Submit = std::function<std::string(const std::string& url, bool webRequest)>;
    NotifyTargetDialog(QWidget* parent, Submit submit);

    // The URL of what was typed; throws PushFormError naming the field to correct, in the
    // user's words (the field's label and what it needs).
    std::string TargetURL() const;

    void accept() override;

private:
    void ServiceChosen(int index);

    QComboBox* cboNotifyService = nullptr;
    QFormLayout* fields_ = nullptr;
    std::map<PushField, QLineEdit*> edits_;
    std::vector<const PushService*> services_;
    Submit submit_;
    QLabel* lblNotifyRefusal = nullptr;

    const PushService& Chosen() const;  // not while the web request is chosen
    bool WebRequestChosen() const;
};

}  // namespace corvane
