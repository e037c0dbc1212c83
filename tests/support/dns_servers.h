#pragma once
// Real authoritative DNS servers for tests (BIND 9, Knot DNS, PowerDNS), each on 127.0.0.1 and
// free ports, in a folder of its own, run as nobody when the test runs as root. Each serves the
// zone example.test. with home.example.test. A 192.0.2.1 and takes updates signed with the
// TSIG key "ddns-key" (BIND, Knot) or through its HTTP API (PowerDNS).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace corvane::test {

class AuthoritativeServer {
public:
    enum class Kind { Bind, Knot, PowerDns };

    // Throws std::runtime_error with the server's log when it does not come up; Available()
    // tells first whether its programs are installed.
    explicit AuthoritativeServer(Kind kind);
    ~AuthoritativeServer();
    AuthoritativeServer(const AuthoritativeServer&) = delete;
    AuthoritativeServer& operator=(const AuthoritativeServer&) = delete;

    static bool Available(Kind kind);
    static std::string KindName(Kind kind);

    std::uint16_t DnsPort() const { return dnsPort_; }
    std::string DnsServer() const { return "127.0.0.1:" + std::to_string(dnsPort_); }
    std::string KeySecret() const { return keySecret_; }     // base64, hmac-sha256
    std::string ApiUrl() const;                              // PowerDNS only
    static constexpr const char* kApiKey = "test-api-key";   // PowerDNS only

    // `dig +short` at this server, without recursion; one line per record.
    std::vector<std::string> Dig(const std::string& name, const std::string& type) const;
    std::string Log() const;

private:
    Kind kind_;
    TempDir dir_;
    std::uint16_t dnsPort_ = 0;
    std::uint16_t apiPort_ = 0;
    std::string keySecret_;
    std::unique_ptr<Process> process_;
};

}  // namespace corvane::test
