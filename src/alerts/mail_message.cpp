#include "alerts/mail_message.h"

#include <array>
#include <cstdio>
#include <random>

#include "core/text_rules.h"

namespace corvane::mail {

namespace {
// Applies only between the mailboxes of the To header; a single mailbox longer than this is not
// broken up by it.
constexpr std::size_t kFoldColumn = 78;


bool IsPrintableAscii(unsigned char c) { return c >= 0x20 && c < 0x7F; }

// Reads bytes as unsigned, so every UTF-8 byte from 0x80 up fails the test and leads to encoding.
bool IsPlainHeaderText(std::string_view text) {
    for (unsigned char c : text) {
        if (!IsPrintableAscii(c)) return false;
    }
    // A raw "=?" could be read as the start of an encoded-word by the receiver.
    return text.find("=?") == std::string_view::npos;
}

// A display name that may stand unquoted: letters, digits, blanks and the atext specials.
bool IsAtomPhrase(std::string_view text) {
    // Dot and comma are left out on purpose of the grammar, so "J. Doe" and "Doe, J" get quotes.
    constexpr std::string_view kAtext = "!#$%&'*+-/=?^_`{|}~ ";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        const bool alnum = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        if (!alnum && kAtext.find(c) == std::string_view::npos) return false;
    }
    return true;
}

// Length of a UTF-8 prefix of at most max bytes that does not cut a character in two.
std::size_t Utf8Cut(std::string_view text, std::size_t max) {
    if (text.size() <= max) return text.size();
    // text[cut] is the first byte left out. While it is a continuation byte (10xxxxxx), the cut
    // lies inside a character and moves back: with max 45 and a two-byte character at 44 and 45,
    // the result is 44.
    std::size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    // The result must not be 0 for text that is left over, or EncodedWords would never advance.
    return cut == 0 ? max : cut;  // not UTF-8 at all: cut anywhere
}

// RFC 2047 "B" encoded-words of at most 75 characters, joined by folding white space.
std::string EncodedWords(std::string_view text) {
    constexpr std::size_t kChunk = 45;  // 60 base64 characters + 12 of framing = 72
    std::string out;
    while (!text.empty()) {
        // Each encoded-word has to decode to whole characters by itself, so the split happens
        // before the base64 step. 100 ASCII bytes give words of 45, 45 and 10 bytes.
        const std::size_t n = Utf8Cut(text, kChunk);
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + Base64(text.substr(0, n)) + "?=";
        text.remove_prefix(n);
    }
    return out;
}

}  // namespace

MailAddress ParseMailAddress(std::string_view text) {
    text = TrimBlanks(text);
    // The last "<" is used, so a quoted name may contain one: "\"a<b\" <c@d>" gives the address
    // c@d. Without any "<" the whole text is the address.
    const auto open = text.rfind('<');
    if (open == std::string_view::npos) return {"", std::string(text)};
    auto close = text.find('>', open);
    // A missing ">" is tolerated: the address then runs to the end of the text. Anything after a
    // ">" is ignored.
    if (close == std::string_view::npos) close = text.size();
    MailAddress result;
    result.address = std::string(TrimBlanks(text.substr(open + 1, close - open - 1)));
    std::string_view name = TrimBlanks(text.substr(0, open));
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
        name = name.substr(1, name.size() - 2);
        for (std::size_t i = 0; i < name.size(); ++i) {
            // A backslash is dropped and the character after it taken literally; a backslash at
            // the very end is kept.
            if (name[i] == '\\' && i + 1 < name.size()) ++i;
            result.name += name[i];
        }
    } else {
        result.name = std::string(name);
    }
    return result;
}

// Walks the text once, tracking quotes and brackets, which stay in the pieces for
// ParseMailAddress. "\"Doe, J\" <a@b>,c@d" gives two entries, the first with its inner comma.
std::vector<std::string> SplitAddressList(std::string_view text) {
    std::vector<std::string> parts;
    std::string current;
    bool quoted = false;
    bool angled = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // An escaped character is copied together with its backslash, so \" does not end the
        // quoted part.
        if (quoted && c == '\\' && i + 1 < text.size()) {
            current += c;
            current += text[++i];
            continue;
        }
        if (c == '"' && !angled) quoted = !quoted;
        if (!quoted && c == '<') angled = true;
        if (!quoted && c == '>') angled = false;
        if (c == ',' && !quoted && !angled) {
            parts.push_back(std::move(current));
            current.clear();
            continue;
        }
        current += c;
    }
    // The last piece is added even when empty: "a@b," gives two entries and "" gives one. The
    // caller has to skip blank ones.
    parts.push_back(std::move(current));
    return parts;
}

std::string AddressProblem(std::string_view address) {
    if (address.empty()) return "the address is empty";
    for (unsigned char c : address) {
        if (c < 0x20 || c == 0x7F) return "the address \"" + OneLine(address) + "\" holds a control character";
        if (c == ' ') return "the address \"" + std::string(address) + "\" holds a blank";
        if (c == '<' || c == '>') return "the address \"" + std::string(address) + "\" holds an angle bracket";
    }
    return {};
}

std::string EncodeHeaderText(std::string_view text) {
    const std::string flat = OneLine(text);
    // Leave room for the longest field name that carries free text ("Subject: ").
    if (IsPlainHeaderText(flat) && flat.size() <= 900) return flat;
    return EncodedWords(flat);
}

std::string FormatMailbox(const MailAddress& mailbox) {
    if (mailbox.name.empty()) return mailbox.address;
    const std::string name = OneLine(mailbox.name);
    std::string phrase;
    if (!IsPlainHeaderText(name)) {
        phrase = EncodedWords(name);
    } else if (IsAtomPhrase(name)) {
        phrase = name;
    } else {
        phrase = "\"";
        for (char c : name) {
            if (c == '"' || c == '\\') phrase += '\\';
            phrase += c;
        }
        phrase += '"';
    }
    return phrase + " <" + mailbox.address + ">";
}

std::string Base64Lines(std::string_view data) {
    const std::string encoded = Base64(data);
    std::string out;
    // 100 bytes encode to 136 characters, so the lines hold 76 and 60. Empty data gives no line at
    // all.
    for (std::size_t i = 0; i < encoded.size(); i += 76) {
        out += encoded.substr(i, 76);
        out += "\r\n";
    }
    return out;
}

std::string RfcDate(std::time_t when) {
    // Names fixed in English: the header must not follow the process locale.
    static constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm t{};
    localtime_r(&when, &t);
    // tm_gmtoff is in seconds east of UTC. The sign is printed apart from the digits because whole
    // hours can be 0: -1800 s is -30 minutes and prints as "-0030".
    const long offset = t.tm_gmtoff / 60;
    const long absOffset = offset < 0 ? -offset : offset;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s, %d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                  kDays[static_cast<std::size_t>(t.tm_wday) % 7], t.tm_mday,
                  kMonths[static_cast<std::size_t>(t.tm_mon) % 12], t.tm_year + 1900, t.tm_hour,
                  t.tm_min, t.tm_sec, offset < 0 ? '-' : '+', absOffset / 60, absOffset % 60);
    return buffer;
}

std::string MakeMessageId(std::string_view senderAddress, std::time_t when) {
    std::string domain = "corvane.localdomain";
    if (const auto at = senderAddress.rfind('@'); at != std::string_view::npos) {
        const std::string_view candidate = senderAddress.substr(at + 1);
        bool plain = !candidate.empty();
        // One character outside letters, digits, dot and hyphen rejects the whole domain, so
        // "a@b_c" falls back to the fixed name.
        for (char c : candidate) {
            const auto u = static_cast<unsigned char>(c);
            if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || c == '.' ||
                  c == '-')) {
                plain = false;
            }
        }
        if (plain) domain = std::string(candidate);
    }
    std::random_device random;
    char unique[64];
    // Three random values in eight hex digits each, plus the time, fit the 64-byte buffer with
    // room to spare.
    std::snprintf(unique, sizeof unique, "%08x%08x%08x.%lld", random(), random(), random(),
                  static_cast<long long>(when));
    return "<" + std::string(unique) + "@" + domain + ">";
}

std::string BuildMessage(const MessageParts& parts) {
    std::string to;
    std::size_t column = 4;  // "To: "
    for (const auto& recipient : parts.to) {
        const std::string mailbox = FormatMailbox(recipient);
        if (!to.empty()) {
            to += ",";
            ++column;
            // The extra 1 is the blank before the mailbox. At column 60 a mailbox of 20 characters
            // would reach 81, so the line breaks and that blank opens the continuation line.
            if (column + 1 + mailbox.size() > kFoldColumn) {
                to += "\r\n";
                column = 0;
            }
            to += " ";
            ++column;
        }
        to += mailbox;
        // An encoded name can contain line breaks of its own; the column then counts from the last
        // of them.
        const auto lastBreak = mailbox.rfind('\n');
        column = lastBreak == std::string::npos ? column + mailbox.size() : mailbox.size() - lastBreak - 1;
    }

    std::string message;
    message += "Date: " + parts.date + "\r\n";
    message += "Message-ID: " + parts.messageId + "\r\n";
    message += "From: " + FormatMailbox(parts.from) + "\r\n";
    message += "To: " + to + "\r\n";
    message += "Subject: " + EncodeHeaderText(parts.subject) + "\r\n";
    message += "MIME-Version: 1.0\r\n";
    message += "Content-Type: text/plain; charset=UTF-8\r\n";
    message += "Content-Transfer-Encoding: base64\r\n";
    // The empty line ends the header; everything after it is body.
    message += "\r\n";
    message += Base64Lines(parts.body);
    return message;
}

}  // namespace corvane::mail
