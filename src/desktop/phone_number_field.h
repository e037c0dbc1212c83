#pragma once
// The phone number box: what is typed or pasted is reduced to its digits first (blanks, dashes,
// dots, brackets and a leading +1 dropped), so a number written as people write it is kept
// whole; what cannot become 10 digits is not taken, and the reason is told, never cut to fit.
#include <QValidator>
#include <functional>

class QLabel;
class QLineEdit;

namespace corvane {

class PhoneNumberValidator : public QValidator {
    Q_OBJECT
public:
    // `refused` is told why an input was not taken; `taken` when one was.
    PhoneNumberValidator(std::function<void(const QString&)> refused, std::function<void()> taken,
                         QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;

private:
    std::function<void(const QString&)> refused_;
    std::function<void()> taken_;
};

// Sets the validator on `edit` (which then takes longer texts, to reduce them) and shows its
// refusals in `reason`, hidden while there is none.
void MakePhoneNumberField(QLineEdit& edit, QLabel& reason);

}  // namespace corvane
