#include "tools/corvanectl_test_messages.h"

#include <iostream>

#include "alerts/alert_messages.h"
#include "alerts/mail.h"
#include "alerts/webhook.h"
#include "core/regional_settings.h"
#include "core/replace_in_file.h"
#include "core/text_rules.h"
#include "protocol/named_values.h"
#include "tools/corvanectl_failure.h"

namespace corvanectl {

using corvane::TServiceSettings;
namespace text = corvane::test_message_text;

namespace {

corvane::MailServerSettings SavedMailServer(const TServiceSettings& settings) {
    return {.useSsl = settings.SMTPUseSSL,
            .host = settings.SMTPServer,
            .port = settings.SMTPPort,
            .authenticate = settings.SMTPAuthenticate,
            .username = settings.SMTPUsername,
            .password = settings.SMTPPassword};
}

// The first of the mail settings that is blank, as the desktop program names it.
const char* BlankMailSetting(const TServiceSettings& settings) {
    if (settings.EmailAddress.empty()) return text::kEmailAddressBlank;
    if (settings.SMTPServer.empty()) return text::kSMTPServerBlank;
    if (settings.SMTPPort.empty()) return text::kSMTPPortBlank;
    return nullptr;
}

// The recipients without their blanks; blanks alone are no address.
std::string Recipients(const TServiceSettings& settings) {
    std::string recipients = corvane::RemoveSpaces(settings.EmailAddress);
    if (recipients.empty()) throw Failure{kFailed, text::kEmailAddressBlank};
    return recipients;
}

corvane::AddressFacts Facts(Service& service) {
    const corvane::StringList status = service.Status();
    return {.computerName = status[1], .publicIPAddress = status[2], .localIPAddress = status[3],
            .publicIPv6Address = std::nullopt};
}

int Sent(corvane::MailMan& mailMan, const corvane::Email& email, const char* success, bool emailLog) {
    if (mailMan.SendEmail(email) != 1) {
        const std::string log = mailMan.LastErrorText();
        throw Failure{kFailed, emailLog ? corvane::ReplaceAllIgnoreCase(log, "ChilkatLog:", "") : log};
    }
    std::cout << success << '\n';
    return kSuccess;
}

}  // namespace

int TestEmail(Service& service) {
    const TServiceSettings settings = service.Settings();
    if (const char* blank = BlankMailSetting(settings)) throw Failure{kFailed, blank};
    corvane::MailMan mailMan;
    corvane::SetUpMailMan(mailMan, SavedMailServer(settings));
    const std::string recipients = Recipients(settings);
    const corvane::Email email = corvane::ComposeEmailMessage(
        recipients, corvane::kTestEmailSubject,
        corvane::EmailMessageBody(corvane::RegionalSettings::FromProcessLocale(), corvane::LocalTimeNow(),
                                  Facts(service)));
    const int result = Sent(mailMan, email, text::kEmailSent, true);
    mailMan.CloseSmtpConnection();
    return result;
}

int TestTextMessage(Service& service) {
    const TServiceSettings settings = service.Settings();
    const auto providers = service.Providers();
    if (settings.SMSTextPhoneNumber.size() != corvane::kPhoneNumberLength)
        throw Failure{kFailed, text::kPhoneNumberNotCorrect};
    int provider = -1;
    try {
        provider = corvane::StrToInt(settings.SMSTextProvider);
    } catch (const corvane::ConvertError&) {
    }
    if (provider < 0 || static_cast<std::size_t>(provider) >= providers.size())
        throw Failure{kFailed, text::kSelectProvider};
    if (BlankMailSetting(settings)) throw Failure{kFailed, text::kEmailDetailsFirst};
    corvane::MailMan mailMan;
    corvane::SetUpMailMan(mailMan, SavedMailServer(settings));
    const corvane::Email email = corvane::ComposeTextMessage(
        Recipients(settings), settings.SMSTextPhoneNumber, providers[static_cast<std::size_t>(provider)].Gateway,
        corvane::kTestTextMessageSubject, corvane::TextMessageBody(Facts(service)));
    return Sent(mailMan, email, text::kTextMessageSent, false);
}

int TestPush(Service& service) {
    const corvane::NamedValues named = service.NamedSettings();
    auto value = [&](std::string_view name) {
        const std::string* found = corvane::FindNamedValue(named, name);
        return found ? *found : std::string();
    };
    const corvane::WebhookConfig config = corvane::WebhookConfigFrom(value);
    if (config.url.empty()) throw Failure{kFailed, text::kPushURLBlank};
    const corvane::AddressFacts facts = Facts(service);
    // A test reports no change: the previous address is the current one.
    const corvane::WebhookFacts pushFacts{
        facts.computerName, facts.publicIPAddress, facts.localIPAddress, facts.publicIPAddress,
        corvane::RegionalSettings::FromProcessLocale().FormatLogDateTime(corvane::LocalTimeNow())};
    const corvane::WebhookResult result = corvane::SendWebhook(config, pushFacts);
    if (!result.sent) throw Failure{kFailed, result.log};
    std::cout << text::kPushSent << '\n';
    return kSuccess;
}

}  // namespace corvanectl
