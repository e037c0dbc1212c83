#pragma once
// The dialog that adds a push target: a service, then its few fields.
#include <QDialog>
#include <map>
#include <string>

#include "desktop/notify_target_forms.h"

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;

namespace corvane {

class NotifyTargetDialog : public QDialog {
    Q_OBJECT
public:
    explicit NotifyTargetDialog(QWidget* parent = nullptr);

    // The URL of what was typed; throws NotifyFormError naming the field to correct.
    std::string TargetURL() const;

private:
    void ServiceChosen(int index);

    QComboBox* cboNotifyService = nullptr;
    QFormLayout* fields_ = nullptr;
    std::map<NotifyField, QLineEdit*> edits_;
};

}  // namespace corvane
