/*
 * Builds the alert email and text message and puts the mail server settings into the MailMan that
 * sends them. Both bodies take their facts from FactLines, so they differ only in the date line,
 * the rule and the line break. The compose functions take the finished subject and body and add
 * the sender and recipients.
 */
#include "alerts/alert_messages.h"

#include "core/text_rules.h"

namespace corvane {

namespace {

std::string Joined(const std::vector<std::string>& lines, const std::string& lineBreak) {
    std::string text;
    for (const std::string& line : lines) {
        // Tests the text so far, not the index, so empty lines at the start would add no break.
        if (!text.empty()) text += lineBreak;
        text += line;
    }
    return text;
}

}  // namespace

void SetUpMailMan(MailMan& mailMan, const MailServerSettings& server) {
    if (server.useSsl) mailMan.SetSsl(1);
    mailMan.SetSmtpHost(server.host);
    mailMan.SetSmtpPort(StrToInt(server.port));
    if (server.authenticate && !server.username.empty() && !server.password.empty()) {
        mailMan.SetSmtpUsername(server.username);
        mailMan.SetSmtpPassword(server.password);
    }
}

std::vector<std::string> FactLines(const AddressFacts& facts) {
    std::vector<std::string> lines = {"Computer Name: " + facts.computerName,
                                      "Public IP Address: " + facts.publicIPAddress};
    // Sits between the public and the local address when present; otherwise the line is left out,
    // not blank.
    if (facts.publicIPv6Address) lines.push_back("Public IPv6 Address: " + *facts.publicIPv6Address);
    lines.push_back("Local IP Address: " + facts.localIPAddress);
    return lines;
}

std::string EmailMessageBody(const RegionalSettings& regional, const std::tm& now, const AddressFacts& facts) {
    std::vector<std::string> lines = {"Date: " + regional.FormatShortDate(now) + " " + regional.FormatTime(now),
                                      std::string(35, '=')};
    for (std::string& line : FactLines(facts)) lines.push_back(std::move(line));
    return Joined(lines, "\r\n");
}

std::string TextMessageBody(const AddressFacts& facts) { return Joined(FactLines(facts), "\n"); }

Email ComposeEmailMessage(const std::string& recipients, std::string subject, std::string body) {
    Email email;
    email.AddMultipleTo(recipients);
    email.SetFrom(ListAt(Split(',', recipients), 0));
    email.SetSubject(std::move(subject));
    email.SetBody(std::move(body));
    return email;
}

Email ComposeTextMessage(const std::string& recipients, const std::string& phoneNumber,
                         const std::string& gateway, std::string subject, std::string body) {
    Email email;
    email.SetFrom("Corvane <" + ListAt(Split(',', recipients), 0) + ">");
    email.AddTo("", "<" + phoneNumber + "@" + gateway + ">");
    email.SetSubject(std::move(subject));
    email.SetBody(std::move(body));
    return email;
}

}  // namespace corvane
