#pragma once
// Building the message the mail manager sends: address parsing, header encoding and the
// MIME layout (text/plain, UTF-8, base64 so every byte of the body arrives as given).
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "core/base64.h"

namespace corvane::mail {

struct MailAddress {
    std::string name;     // display name, unquoted; empty when none
    std::string address;  // bare address
};

// "Name <a@b>", "\"Doe, J\" <a@b>", "<a@b>" or "a@b"; blanks around the parts are dropped.
MailAddress ParseMailAddress(std::string_view text);

// Splits a recipient list at commas that are not inside quotes or angle brackets.
std::vector<std::string> SplitAddressList(std::string_view text);

// Empty when the address may go into the envelope and a header line, else the reason.
// Blanks, control characters and angle brackets are refused: they could end the SMTP
// command or the header line early and inject text of their own.
std::string AddressProblem(std::string_view address);

// Header text as is when it is plain printable ASCII, else RFC 2047 encoded-words (UTF-8,
// base64) folded onto continuation lines. Line breaks in the text become blanks.
std::string EncodeHeaderText(std::string_view text);

// "a@b", "Name <a@b>" or "\"Doe, J\" <a@b>", the name encoded when needed.
std::string FormatMailbox(const MailAddress& mailbox);

using corvane::Base64;
// Base64 in lines of 76 characters, each ended by CR LF.
std::string Base64Lines(std::string_view data);

// RFC 5322 date in local time with its numeric offset: "Tue, 15 Dec 2026 14:02:04 +0100".
std::string RfcDate(std::time_t when);

// "<random.time@domain>", the domain taken from the sender when it is a plain host name.
std::string MakeMessageId(std::string_view senderAddress, std::time_t when);

struct MessageParts {
    MailAddress from;
    std::vector<MailAddress> to;
    std::string subject;
    std::string body;
    std::string date;       // RfcDate
    std::string messageId;  // MakeMessageId
};

// The whole message, CR LF line ends, ending with CR LF.
std::string BuildMessage(const MessageParts& parts);

}  // namespace corvane::mail
