#include "service/alerts.h"

#include <exception>
#include <string_view>

#include "common/mail.h"
#include "common/text_rules.h"
#include "platform/event_log.h"

namespace corvane {

namespace {

constexpr std::string_view kEventSource = "CorvaneSvc";
constexpr const char* kSubject = "Corvane Alert";

std::string FactLines(const std::string& computerName, const std::string& publicIPAddress,
                      const std::string& localIPAddress, const std::optional<std::string>& publicIPv6Address,
                      std::string_view lineBreak) {
    const std::string br(lineBreak);
    std::string lines = "Computer Name: " + computerName + br + "Public IP Address: " + publicIPAddress + br;
    if (publicIPv6Address) lines += "Public IPv6 Address: " + *publicIPv6Address + br;
    return lines + "Local IP Address: " + localIPAddress;
}

// The IPv6 address for the alert bodies, only while it is watched.
std::optional<std::string> WatchedIPv6(const SettingsRecord& settings) {
    if (!settings.Get(&TServiceSettings::WatchPublicIPv6)) return std::nullopt;
    return settings.Get(&TServiceSettings::PublicIPv6Address);
}

// Steps shared by both alerts: SSL switch, host, port, and the login only when all of it
// is there. Each value is read when its step comes.
void SetUpMailMan(MailMan& mailman, const SettingsRecord& settings) {
    if (settings.Get(&TServiceSettings::SMTPUseSSL)) mailman.SetSsl(1);
    mailman.SetSmtpHost(settings.Get(&TServiceSettings::SMTPServer));
    mailman.SetSmtpPort(StrToInt(settings.Get(&TServiceSettings::SMTPPort)));
    if (settings.Get(&TServiceSettings::SMTPAuthenticate)) {
        std::string user = settings.Get(&TServiceSettings::SMTPUsername);
        std::string password = settings.Get(&TServiceSettings::SMTPPassword);
        if (!user.empty() && !password.empty()) {
            mailman.SetSmtpUsername(std::move(user));
            mailman.SetSmtpPassword(std::move(password));
        }
    }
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

// The flow never looks at the result; a failed send only leaves a warning so that the
// owner can find out why alerts stopped.
void SendAndReport(MailMan& mailman, const Email& email, std::string_view what) {
    if (mailman.SendEmail(email) != 1) {
        WriteEventLog(kEventSource, EventType::Warning,
                      std::string(what) + " could not be sent: " + mailman.LastFailureReason());
    }
}

}  // namespace

bool PlainLoginAllowed(const Hive& hive) {
    try {
        const auto value = hive.ReadValue(kSettingsKey, kSMTPAllowPlainLoginValue);
        return value && value->type == ValueType::REG_DWORD && DwordFromValueData(value->data) == 1u;
    } catch (const std::exception&) {
        return false;  // an unreadable hive leaves logins encrypted-only
    }
}

std::string EmailAlertBody(const RegionalSettings& regional, const std::tm& now,
                           const std::string& computerName, const std::string& publicIPAddress,
                           const std::string& localIPAddress,
                           const std::optional<std::string>& publicIPv6Address) {
    return "Date: " + regional.FormatShortDate(now) + " " + regional.FormatTime(now) + "\r\n" +
           std::string(35, '=') + "\r\n" +
           FactLines(computerName, publicIPAddress, localIPAddress, publicIPv6Address, "\r\n");
}

void SendEmailAlert(ServiceContext& context) {
    SettingsRecord& settings = context.settings;
    MailMan mailman;
    ApplyServicePolicy(mailman, context);
    SetUpMailMan(mailman, settings);
    Email email;
    const std::string addresses = CleanedEmailAddress(settings);
    const StringList recipients = Split(',', addresses);
    email.AddMultipleTo(addresses);
    email.SetFrom(ListAt(recipients, 0));
    email.SetSubject(kSubject);
    email.SetBody(EmailAlertBody(context.regional, LocalTimeNow(), settings.Get(&TServiceSettings::ComputerName),
                                 settings.Get(&TServiceSettings::PublicIPAddress),
                                 settings.Get(&TServiceSettings::LocalIPAddress), WatchedIPv6(settings)));
    SendAndReport(mailman, email, "Email alert");
}

void SendSMSTextAlert(ServiceContext& context) {
    SettingsRecord& settings = context.settings;
    MailMan mailman;
    ApplyServicePolicy(mailman, context);
    SetUpMailMan(mailman, settings);
    const int provider = StrToInt(settings.Get(&TServiceSettings::SMSTextProvider));
    const std::string gateway = context.providers.GatewayFor(provider);
    Email email;
    const StringList recipients = Split(',', CleanedEmailAddress(settings));
    email.SetFrom("Corvane <" + ListAt(recipients, 0) + ">");
    email.AddTo("", "<" + settings.Get(&TServiceSettings::SMSTextPhoneNumber) + "@" + gateway + ">");
    email.SetSubject(kSubject);
    email.SetBody(FactLines(settings.Get(&TServiceSettings::ComputerName),
                            settings.Get(&TServiceSettings::PublicIPAddress),
                            settings.Get(&TServiceSettings::LocalIPAddress), WatchedIPv6(settings), "\n"));
    SendAndReport(mailman, email, "SMS text alert");
}

}  // namespace corvane
