#pragma once
// A real SMTP server for tests (tests/support/smtp_server.py on Debian's aiosmtpd), on
// 127.0.0.1 and a port it picks itself, plus a test CA with certificates made by the
// openssl command line.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace corvane::test {

struct TestCertificates {
    std::filesystem::path caCert;           // PEM of the test CA; hand it to CORVANE_CA_BUNDLE
    std::filesystem::path serverCert;       // for IP 127.0.0.1, signed by the CA
    std::filesystem::path serverKey;
    std::filesystem::path otherNameCert;    // signed by the CA, but for "mail.example.test" only
    std::filesystem::path otherNameKey;
};

// Makes the CA and the certificates in folder, once; later calls reuse the files.
// Throws std::runtime_error when openssl fails.
TestCertificates MakeTestCertificates(const std::filesystem::path& folder);

// Makes name.key and name.pem in folder for the subject alternative names san (as openssl
// writes them: "DNS:a.example,IP:127.0.0.1"), signed by the CA made there before.
void MakeSignedCertificate(const std::filesystem::path& folder, const std::string& name, const std::string& san);

struct ReceivedMail {
    std::string mailFrom;               // envelope sender, without brackets
    std::vector<std::string> rcptTos;   // envelope recipients, without brackets
    std::string data;                   // the message as received, dot-stuffing undone
    bool tls = false;                   // the session ran over TLS (implicit or STARTTLS)
    std::optional<std::string> login;   // the user name that logged in, if any
    int peerPort = 0;                   // the client's port: equal for a reused connection

    // The header block (up to the empty line) and the body after it.
    std::string Headers() const;
    std::string RawBody() const;
    // Header fields by name, continuation lines unfolded (CR LF removed). First of each name.
    std::map<std::string, std::string> HeaderFields() const;
    // The body with its base64 transfer encoding undone.
    std::string DecodedBody() const;
};

std::string DecodeBase64(const std::string& text);  // ignores line breaks

class SmtpTestServer {
public:
    enum class Mode { Plain, StartTls, ImplicitTls };
    struct Options {
        Mode mode = Mode::Plain;
        std::optional<std::string> user{};  // AUTH accepts only this user and password
        std::string password{};
        std::string mechanisms = "PLAIN,LOGIN";  // AUTH mechanisms offered
        std::filesystem::path cert{};  // for the TLS modes
        std::filesystem::path key{};
        // "data": records the message, then never answers its end nor anything later;
        // "quit": never answers QUIT. Empty: answers everything.
        std::string stall{};
    };

    // Starts the server with its messages going to folder/mail; waits until it listens.
    SmtpTestServer(const std::filesystem::path& folder, Options options);
    ~SmtpTestServer();
    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;

    std::uint16_t port() const { return port_; }
    // Messages received so far, in the order they arrived.
    std::vector<ReceivedMail> Messages() const;
    // How many AUTH commands reached the server, logins that failed included.
    std::size_t AuthAttempts() const;
    // Polls until at least count messages have arrived; the messages then.
    std::vector<ReceivedMail> WaitForMessages(std::size_t count,
                                              std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

private:
    std::filesystem::path mailDir_;
    std::unique_ptr<Process> process_;
    std::uint16_t port_ = 0;
};

}  // namespace corvane::test
