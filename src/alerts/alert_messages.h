#pragma once
// The one composition of the alert email, the SMS alert and their tests: the mail server
// set-up, the sender and recipients, the body lines. The service fills it from its stored
// settings, the desktop program from its window.
#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "alerts/mail.h"
#include "core/regional_settings.h"
#include "core/settings_table.h"

namespace corvane {

inline constexpr const char* kAlertSubject = "Corvane Alert";
inline constexpr const char* kTestEmailSubject = "Corvane Alert (TEST)";
inline constexpr const char* kTestTextMessageSubject = "Corvane(TEST)";
// The title of a test sent to push targets, as a test email's subject.
inline constexpr const char* kTestAlertTitle = kTestEmailSubject;

// What a test message says to the user, from the desktop program and corvanectl alike.
namespace test_message_text {
inline constexpr const char* kEmailAddressBlank = "The Email Address cannot be blank.";
inline constexpr const char* kSMTPServerBlank = "The SMTP Server cannot be blank.";
inline constexpr const char* kSMTPPortBlank = "The SMTP Port cannot be blank.";
inline constexpr const char* kPhoneNumberNotCorrect = "Error: The phone number is not correct.";
inline constexpr const char* kSelectProvider = "Error: Please select a mobile provider.";
inline constexpr const char* kEmailDetailsFirst =
    "Corvane uses an email engine to send SMS Text messages to your mobile device.  Please enter your email "
    "details first.";
inline constexpr const char* kEmailSent = "Success: Test Email Sent";
inline constexpr const char* kTextMessageSent = "Success: (SMS) Text Message Sent";
inline constexpr const char* kWebhookURLBlank = "The Web Hook URL cannot be blank.";
inline constexpr const char* kPushSent = "Success: Test Push Sent";

// "The <label> cannot be blank.", with the row's own label.
constexpr bool SaysBlank(std::string_view text, std::string_view row) {
    const std::string_view label = FindSetting(row)->Label();
    constexpr std::string_view kThe = "The ", kBlank = " cannot be blank.";
    return text.size() == kThe.size() + label.size() + kBlank.size() && text.starts_with(kThe) &&
           text.substr(kThe.size(), label.size()) == label && text.ends_with(kBlank);
}
static_assert(SaysBlank(kEmailAddressBlank, "EmailAddress"));
static_assert(SaysBlank(kSMTPServerBlank, "SMTPServer"));
static_assert(SaysBlank(kSMTPPortBlank, "SMTPPort"));
static_assert(SaysBlank(kWebhookURLBlank, webhook_setting::kURL));
}  // namespace test_message_text

// The phone number a text message can go to: ten characters.
inline constexpr std::size_t kPhoneNumberLength = 10;

// The facts every message carries.
struct AddressFacts {
    std::string computerName;
    std::string publicIPAddress;
    std::string localIPAddress;
    std::optional<std::string> publicIPv6Address;  // a line of its own only while watched
};

// How to reach the mail server, as plain setting values.
struct MailServerSettings {
    bool useSsl = false;
    std::string host;
    std::string port;  // text, read by the integer reading rule (StrToInt)
    bool authenticate = false;
    std::string username;
    std::string password;
};

// SSL switch (only ever switched on), host, port, and the login only when asked for and both
// parts are given. A port that is no integer throws ConversionError.
void SetUpMailMan(MailMan& mailMan, const MailServerSettings& server);

// The lines after the date line and the rule, in their order.
std::vector<std::string> FactLines(const AddressFacts& facts);

// "Date: " with the short date and the time (always present), 35 "=", then the facts; CR LF
// between the lines and none after the last.
std::string EmailMessageBody(const RegionalSettings& regional, const std::tm& now, const AddressFacts& facts);

// The facts alone, LF between the lines and none after the last.
std::string TextMessageBody(const AddressFacts& facts);

// recipients: the comma-separated addresses without spaces. Sent to all of them, from the
// first, bare. No first address throws ListIndexError(0).
Email ComposeEmailMessage(const std::string& recipients, std::string subject, std::string body);

// To "<phone@gateway>" with an empty display name, from "Corvane <first recipient>".
Email ComposeTextMessage(const std::string& recipients, const std::string& phoneNumber,
                         const std::string& gateway, std::string subject, std::string body);

}  // namespace corvane
