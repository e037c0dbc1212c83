#pragma once
// A real public-address lookup page for tests (tests/support/lookup_page.py), on 127.0.0.1
// (or ::1) and a port it picks itself, answering from a script the test writes.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace corvane::test {

struct PageReply {
    int status = 200;
    std::string body;
    std::string location;  // sent as Location when not empty
    bool hang = false;     // never answers
    bool close = false;    // closes the connection without a reply
    double delay = 0;      // seconds to wait before answering
    std::size_t announce = 0;  // when set: this Content-Length, the body, then no end
    std::vector<std::pair<std::string, std::string>> headers{};  // sent as they are

    static PageReply Address(std::string body, double delay = 0) {
        PageReply r;
        r.body = std::move(body);
        r.delay = delay;
        return r;
    }
    static PageReply Status(int status) {
        PageReply r;
        r.status = status;
        r.body = "203.0.113.99";
        return r;
    }
    static PageReply Redirect(std::string location) {
        PageReply r = Status(302);
        r.location = std::move(location);
        return r;
    }
    static PageReply Hang() {
        PageReply r;
        r.hang = true;
        return r;
    }
    static PageReply Close() {
        PageReply r;
        r.close = true;
        return r;
    }
};

struct PageRequest {
    std::string method, path, version;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string Header(const std::string& name) const;  // "" when missing; name any case
};

// The requests a test server logged, one JSON line each (method, path, version, headers, body
// as hex), as lookup_page.py writes them.
std::vector<PageRequest> ReadRequestLog(const std::filesystem::path& file);

class LookupPage {
public:
    // Starts the page with an empty script (every request gets 500); waits until it listens.
    // host is a loopback address: "127.0.0.1" or "::1".
    explicit LookupPage(std::string host = "127.0.0.1");
    // The same over HTTPS, with a certificate and key in PEM files.
    LookupPage(std::string host, const std::filesystem::path& cert, const std::filesystem::path& key);
    ~LookupPage();
    LookupPage(const LookupPage&) = delete;
    LookupPage& operator=(const LookupPage&) = delete;

    // Request n after this call is answered by replies[min(n, last)].
    void SetScript(const std::vector<PageReply>& replies);
    std::uint16_t Port() const { return port_; }
    std::string Url(const std::string& path = "/getIP3.php") const;
    // Scheme, host and port: all the service's log shows of the page.
    std::string Origin() const { return Url(""); }

    std::vector<PageRequest> Requests() const;
    std::size_t RequestCount() const { return Requests().size(); }
    int MaxConcurrent() const;

private:
    TempDir dir_;
    std::string host_;
    bool tls_ = false;
    std::unique_ptr<Process> process_;
    std::uint16_t port_ = 0;
    int generation_ = 0;
};

}  // namespace corvane::test
