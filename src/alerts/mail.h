#pragma once
// The mail component: a mail manager that sends an email object over SMTP (libcurl).
// SSL switch = implicit TLS (smtps); otherwise STARTTLS whenever the server offers it.
// Certificates and host names are verified; env::CaBundle() adds a CA file. Login only when
// both the user name and the password are given, and only over an encrypted connection
// unless plain logins are allowed. Each send ends its connection before it returns, and
// the whole of it is bounded in time.
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

inline constexpr const char* kPlainLoginRefused =
    "The SMTP server does not offer encryption; the password was not sent.";
inline constexpr const char* kSendAbandoned = "The send was abandoned: a stop was requested.";

class Email {
public:
    void SetSubject(std::string subject);
    void SetBody(std::string body);                      // sent byte for byte (base64)
    void SetFrom(std::string from);                      // "a@b" or "Name <a@b>"
    // "a@b,c@d"; "<a@b>" and "Name <a@b>" work too; empty entries are skipped.
    // False when an entry has no address.
    bool AddMultipleTo(std::string_view commaSeparated);
    // address "a@b" or "<a@b>". False when it holds no address.
    bool AddTo(std::string_view name, std::string_view address);

    const std::string& Subject() const { return subject_; }
    const std::string& Body() const { return body_; }
    const std::string& From() const { return from_; }
    // Each recipient as (display name, bare address).
    const std::vector<std::pair<std::string, std::string>>& Recipients() const { return to_; }

private:
    std::string subject_, body_, from_;
    std::vector<std::pair<std::string, std::string>> to_;
};

// A mail manager's settings for one send, and what the send came to: for a transport that
// carries the send elsewhere (the service's network helper).
struct MailSession {
    bool ssl = false;
    std::string host;
    int port = 25;
    std::string username, password;
    bool allowPlainLogin = false;
    std::chrono::milliseconds connectTimeout{15000}, sessionTimeout{20000};
    std::stop_token stop;
};
struct MailOutcome {
    bool sent = false;
    std::string log, failure;  // as LastErrorText and LastFailureReason give them
};
using MailTransport = std::function<MailOutcome(const MailSession&, const Email&)>;

class MailMan {
public:
    // Throws MailError when libcurl cannot give a handle.
    MailMan();
    ~MailMan();
    MailMan(const MailMan&) = delete;
    MailMan& operator=(const MailMan&) = delete;

    void SetSsl(int on);
    void SetSmtpHost(std::string host);
    void SetSmtpPort(int port);
    void SetSmtpUsername(std::string user);
    void SetSmtpPassword(std::string password);
    // Without encryption (no SSL switch and no STARTTLS offered) a send with a login fails
    // with kPlainLoginRefused and the password never leaves; true lets it go in the clear.
    void SetAllowPlainLogin(bool allow);
    // Defaults: 15 s to connect, 20 s for the session. Closing gets kCloseGrace on top, so a
    // send ends within the session time-out and the grace whatever the server does.
    void SetConnectTimeout(std::chrono::milliseconds timeout);
    void SetSessionTimeout(std::chrono::milliseconds timeout);
    // A stop request abandons the send in flight within about a second, and refuses later ones.
    void SetStopToken(std::stop_token stop);

    static constexpr std::chrono::milliseconds kCloseGrace{3000};

    // Sends go through the transport instead of this process's own SMTP session.
    void SetTransport(MailTransport transport);

    // 1 when the server accepted the message, 0 otherwise (LastErrorText says why).
    int SendEmail(const Email& email);
    // A readable log of the last session: steps, server replies, reason. Never secrets.
    std::string LastErrorText() const;
    // One line: why the last send failed (empty after a success). Never secrets.
    std::string LastFailureReason() const;
    // Each send ends its own connection; kept for callers that close after sending. Result 1.
    int CloseSmtpConnection();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace corvane
