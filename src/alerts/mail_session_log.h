#pragma once
// The readable log of one SMTP session, fed by libcurl's debug callback. Credentials never
// enter it: the AUTH command keeps only its mechanism, every client line answering a 334
// challenge is replaced, and the known secrets are scrubbed from whatever is left.
#include <string>
#include <string_view>
#include <vector>

namespace corvane::mail {

class SessionLog {
public:
    void Clear();
    // Texts removed wherever they appear (the password and its base64 forms).
    void AddSecret(std::string secret);

    void Note(std::string_view text);       // a step of our own
    void Info(std::string_view text);       // libcurl's own remarks
    void FromServer(std::string_view data);  // one or more reply lines
    void ToServer(std::string_view data);    // one or more command lines

    // The last server reply line whose code says failure (4xx, 5xx), or empty.
    const std::string& LastFailureReply() const { return lastFailureReply_; }
    // Every entry on a line of its own, "\n" between them.
    std::string Text() const;

private:
    void Add(std::string line);
    std::string Scrub(std::string text) const;

    std::vector<std::string> lines_;
    std::vector<std::string> secrets_;
    std::string lastFailureReply_;
    bool inAuthExchange_ = false;
};

}  // namespace corvane::mail
