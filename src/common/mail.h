#pragma once
// The mail component: a mail manager that sends an email object over SMTP (libcurl).
// SSL switch = implicit TLS (smtps); otherwise STARTTLS whenever the server offers it.
// Certificates and host names are verified; env::CaBundle() adds a CA file. Login only when
// both the user name and the password are given.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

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
    // Defaults: 30 s to connect, 120 s for the whole session.
    void SetConnectTimeout(std::chrono::milliseconds timeout);
    void SetSessionTimeout(std::chrono::milliseconds timeout);

    // 1 when the server accepted the message, 0 otherwise (LastErrorText says why).
    int SendEmail(const Email& email);
    // A readable log of the last session: steps, server replies, reason. Never secrets.
    std::string LastErrorText() const;
    // One line: why the last send failed (empty after a success). Never secrets.
    std::string LastFailureReason() const;
    // Ends the SMTP connection, if one is open. Result 1.
    int CloseSmtpConnection();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace corvane
