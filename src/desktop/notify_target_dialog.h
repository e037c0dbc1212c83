#pragma once
// The dialog that adds a push target: a service, then its few fields.
#include <QDialog>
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
    explicit NotifyTargetDialog(QWidget* parent = nullptr);

    // The URL of what was typed; throws PushFormError naming the field to correct.
    std::string TargetURL() const;

private:
    void ServiceChosen(int index);

    QComboBox* cboNotifyService = nullptr;
    QFormLayout* fields_ = nullptr;
    std::map<PushField, QLineEdit*> edits_;
    std::vector<const PushService*> services_;

    const PushService& Chosen() const;
};

}  // namespace corvane
