/*
 * Keeps an SMTP session as readable lines and removes credentials before a line is stored. Each
 * kind of input ends in Add, which scrubs the secrets registered so far, so these must be set
 * before the first entry. ToServer also hides client lines by position while a login is under way,
 * a state that it starts and FromServer ends.
 */
#include "alerts/mail_session_log.h"

#include "core/text_rules.h"

namespace corvane::mail {

namespace {

constexpr std::string_view kRemoved = "[credentials removed]";

// Calls f for each line of data, without its CR LF or LF.
template <class F>
void ForEachLine(std::string_view data, F&& f) {
    // Empty lines are skipped, and a last line without a line feed is still passed on.
    while (!data.empty()) {
        const auto end = data.find('\n');
        std::string_view line = data.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) f(line);
        if (end == std::string_view::npos) break;
        data.remove_prefix(end + 1);
    }
}

// The reply code of a server line, or 0 when it starts with none.
int ReplyCode(std::string_view line) {
    // "250-SIZE" and "250 OK" both give 250; the character after the digits is not examined.
    if (line.size() < 3) return 0;
    int code = 0;
    for (int i = 0; i < 3; ++i) {
        const char c = line[static_cast<std::size_t>(i)];
        if (c < '0' || c > '9') return 0;
        code = code * 10 + (c - '0');
    }
    return code;
}

}  // namespace

void SessionLog::Clear() {
    lines_.clear();
    // Secrets go with the lines, so they have to be registered again for each session.
    secrets_.clear();
    lastFailureReply_.clear();
    inAuthExchange_ = false;
}

void SessionLog::AddSecret(std::string secret) {
    // Very short secrets would blank out ordinary words; the structural removal covers them.
    if (secret.size() >= 4) secrets_.push_back(std::move(secret));
}

void SessionLog::Note(std::string_view text) { Add(std::string(text)); }

void SessionLog::Info(std::string_view text) {
    ForEachLine(text, [&](std::string_view line) { Add("* " + std::string(line)); });
}

void SessionLog::FromServer(std::string_view data) {
    ForEachLine(data, [&](std::string_view line) {
        const int code = ReplyCode(line);
        // 334 asks for the next login step. Any other reply, success or failure, ends the
        // exchange, and later commands are shown again.
        if (inAuthExchange_ && code != 334) inAuthExchange_ = false;
        // Scrubbed here because this copy does not pass through Add. In a reply of several lines
        // the last one wins.
        if (code >= 400) lastFailureReply_ = Scrub(std::string(line));
        Add("< " + std::string(line));
    });
}

void SessionLog::ToServer(std::string_view data) {
    ForEachLine(data, [&](std::string_view line) {
        if (StartsWithIgnoringCase(line, "AUTH ")) {
            inAuthExchange_ = true;
            // Keep the mechanism, drop an initial response.
            std::string_view rest = line.substr(5);
            // Without an initial response there is no blank, and substr keeps the whole mechanism
            // name.
            const auto blank = rest.find(' ');
            std::string shown = "> AUTH " + std::string(rest.substr(0, blank));
            if (blank != std::string_view::npos) shown += " " + std::string(kRemoved);
            Add(std::move(shown));
        } else if (inAuthExchange_) {
            // These lines answer a challenge and may be encoded in a form not registered as a
            // secret, so they are replaced whole.
            Add("> " + std::string(kRemoved));
        } else {
            Add("> " + std::string(line));
        }
    });
}

std::string SessionLog::Text() const {
    std::string text;
    for (const auto& line : lines_) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

void SessionLog::Add(std::string line) { lines_.push_back(Scrub(std::move(line))); }

std::string SessionLog::Scrub(std::string text) const {
    for (const auto& secret : secrets_) {
        for (auto pos = text.find(secret); pos != std::string::npos; pos = text.find(secret, pos)) {
            text.replace(pos, secret.size(), kRemoved);
            // Continues behind the replacement; a secret such as "removed" would otherwise be
            // found in the marker again and again.
            pos += kRemoved.size();
        }
    }
    return text;
}

}  // namespace corvane::mail
