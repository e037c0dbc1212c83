#pragma once
// Fake Cloudflare, dyndns2 and DuckDNS update services for tests (dns_update_service.py), on
// 127.0.0.1 and a port of their own, keeping their records in a JSON state the test sets and reads.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/lookup_page.h"
#include "support/test_support.h"

namespace corvane::test {

class FakeUpdateService {
public:
    explicit FakeUpdateService(const nlohmann::json& state);
    ~FakeUpdateService();
    FakeUpdateService(const FakeUpdateService&) = delete;
    FakeUpdateService& operator=(const FakeUpdateService&) = delete;

    std::string Url(const std::string& path = "") const;
    void SetState(const nlohmann::json& state);
    nlohmann::json State() const;  // as after the last request
    std::vector<PageRequest> Requests() const;

private:
    TempDir dir_;
    std::unique_ptr<Process> process_;
    std::uint16_t port_ = 0;
};

}  // namespace corvane::test
