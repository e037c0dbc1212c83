#include "desktop/phone_number_field.h"

#include <QLabel>
#include <QLineEdit>
#include <utility>

#include "core/phone_number.h"
#include "desktop/qt_text.h"

namespace corvane {

namespace {
// Room for a number written with its country code, blanks and brackets before it is reduced.
constexpr int kTypedLength = 40;
}  // namespace

PhoneNumberValidator::PhoneNumberValidator(std::function<void(const QString&)> refused, std::function<void()> taken,
                                           QObject* parent)
    : QValidator(parent), refused_(std::move(refused)), taken_(std::move(taken)) {}

QValidator::State PhoneNumberValidator::validate(QString& input, int& pos) const {
    const std::string typed = input.toStdString();
    const std::string digits = PhoneNumberDigits(typed);
    // "+" or "+1" on the way to a number: kept as typed for now.
    if (digits.empty() && !input.trimmed().isEmpty()) return Intermediate;
    const std::optional<std::string> problem = PhoneNumberProblem(digits);
    if (problem && (digits.size() > kPhoneDigits || digits.find_first_not_of("0123456789") != std::string::npos)) {
        if (refused_) refused_(QStringLiteral("Not taken: '") + input + QStringLiteral("'. ") + ToQString(*problem) +
                               QLatin1Char('.'));
        return Invalid;
    }
    if (taken_) taken_();
    if (digits != typed) {
        // The cursor stays after the same digit it followed.
        int before = 0;
        const QString head = input.left(pos);
        before = static_cast<int>(PhoneNumberDigits(head.toStdString()).size());
        input = ToQString(digits);
        pos = std::min(before, static_cast<int>(input.size()));
    }
    return digits.size() == kPhoneDigits || digits.empty() ? Acceptable : Intermediate;
}

void MakePhoneNumberField(QLineEdit& edit, QLabel& reason) {
    edit.setMaxLength(kTypedLength);
    reason.setWordWrap(true);
    reason.hide();
    QLabel* shown = &reason;
    edit.setValidator(new PhoneNumberValidator(
        [shown](const QString& why) {
            shown->setText(why);
            shown->show();
        },
        [shown] { shown->hide(); }, &edit));
}

}  // namespace corvane
