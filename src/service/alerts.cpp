#include "service/alerts.h"

#include <exception>
#include <string_view>

#include "alerts/alert_messages.h"
#include "alerts/mail.h"
#include "core/text_rules.h"
#include "platform/event_log.h"

namespace corvane {

namespace {

constexpr std::string_view kEventSource = "CorvaneSvc";

// The IPv6 address for the alert bodies, only while it is watched.
std::optional<std::string> WatchedIPv6(const SettingsRecord& settings) {
    if (!settings.Get(&TServiceSettings::WatchPublicIPv6)) return std::nullopt;
    return settings.Get(&TServiceSettings::PublicIPv6Address);
}

// The mail server as the stored settings give it; each value is read when the alert starts.
MailServerSettings StoredMailServer(const SettingsRecord& settings) {
    return {.useSsl = settings.Get(&TServiceSettings::SMTPUseSSL),
            .host = settings.Get(&TServiceSettings::SMTPServer),
            .port = settings.Get(&TServiceSettings::SMTPPort),
            .authenticate = settings.Get(&TServiceSettings::SMTPAuthenticate),
            .username = settings.Get(&TServiceSettings::SMTPUsername),
            .password = settings.Get(&TServiceSettings::SMTPPassword)};
}

AddressFacts StoredFacts(const SettingsRecord& settings) {
    return {.computerName = settings.Get(&TServiceSettings::ComputerName),
            .publicIPAddress = settings.Get(&TServiceSettings::PublicIPAddress),
            .localIPAddress = settings.Get(&TServiceSettings::LocalIPAddress),
            .publicIPv6Address = WatchedIPv6(settings)};
}

// What the service adds to every send: a stop request abandons it, and a login goes out
// unencrypted only when the administrator allows it (read at each alert, like the lookup page).
void ApplyServicePolicy(MailMan& mailman, ServiceContext& context) {
    mailman.SetStopToken(context.stopping.get_token());
    mailman.SetAllowPlainLogin(PlainLoginAllowed(*context.hive));
}

// The recipient text without spaces, stored back into the record only (the registry keeps
// the text as saved).
std::string CleanedEmailAddress(SettingsRecord& settings) {
    std::string cleaned = RemoveSpaces(settings.Get(&TServiceSettings::EmailAddress));
    settings.Set(&TServiceSettings::EmailAddress, cleaned);
    return cleaned;
}

// The flow goes on whatever the result (it is only counted); each outcome goes to the event log,
// a failed send as a warning so that the owner can find out why alerts stopped.
bool SendAndReport(MailMan& mailman, const Email& email, std::string_view what) {
    if (mailman.SendEmail(email) == 1) {
        WriteEventLog(kEventSource, EventType::Information, std::string(what) + " sent");
        return true;
    }
    WriteEventLog(kEventSource, EventType::Warning,
                  std::string(what) + " could not be sent: " + mailman.LastFailureReason());
    return false;
}

}  // namespace

bool PlainLoginAllowed(const Hive& hive) {
    try {
        return ReadStoredNumber(hive, *FindSetting(kSMTPAllowPlainLoginValue)) == 1u;
    } catch (const std::exception&) {
        return false;  // an unreadable hive leaves logins encrypted-only
    }
}

bool SendEmailAlert(ServiceContext& context) {
    SettingsRecord& settings = context.settings;
    MailMan mailman;
    ApplyServicePolicy(mailman, context);
    SetUpMailMan(mailman, StoredMailServer(settings));
    const Email email = ComposeEmailMessage(CleanedEmailAddress(settings), kAlertSubject,
                                            EmailMessageBody(context.regional, LocalTimeNow(), StoredFacts(settings)));
    return SendAndReport(mailman, email, "Email alert");
}

bool SendSMSTextAlert(ServiceContext& context) {
    SettingsRecord& settings = context.settings;
    MailMan mailman;
    ApplyServicePolicy(mailman, context);
    SetUpMailMan(mailman, StoredMailServer(settings));
    const int provider = StrToInt(settings.Get(&TServiceSettings::SMSTextProvider));
    const std::string gateway = context.providers.GatewayFor(provider);
    const Email email =
        ComposeTextMessage(CleanedEmailAddress(settings), settings.Get(&TServiceSettings::SMSTextPhoneNumber), gateway,
                           kAlertSubject, TextMessageBody(StoredFacts(settings)));
    return SendAndReport(mailman, email, "SMS text alert");
}

}  // namespace corvane
