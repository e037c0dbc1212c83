#pragma once
// A provider's table of cases against a scripted HTTP server of the test's own: each case names
// the entry's values, the addresses to set, every request the provider must send (method, path
// with query, headers, body) with the reply it gets, and what the answer must mean.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "dns/dns_client.h"
#include "providers/dns_provider.h"
#include "support/lookup_page.h"

namespace corvane::test {

using Values = std::vector<std::pair<std::string, std::string>>;

struct Expected {
    std::string method{};
    std::string target{};                // path and query, below the Server's path
    std::vector<std::string> headers{};  // "Name: value", each sent as it stands
    std::string body{};                  // compared as JSON when it is JSON; empty: no body
    PageReply reply{};
};

struct ProviderCase {
    std::string title{};
    Values values{};  // Protocol and Server come from the runner
    dns::WantedAddresses wanted{};
    std::vector<Expected> exchanges{};
    dns::AnswerKind kind = dns::AnswerKind::Success;
    std::string code{};             // the answer's code; empty: not checked
    std::string meaningHas{};       // a part of the answer's meaning; empty: not checked
    std::chrono::seconds wait{0};  // at least this long (passing faults)
    bool readOnly = false;         // Read(A) instead of Update; `addresses` are what it finds
    std::vector<std::string> addresses{};
};

inline PageReply Reply(int status, std::string body, std::vector<std::pair<std::string, std::string>> headers = {}) {
    PageReply r;
    r.status = status;
    r.body = std::move(body);
    r.headers = std::move(headers);
    return r;
}

inline bool SameBody(const std::string& want, const std::string& got) {
    const auto a = nlohmann::json::parse(want, nullptr, false);
    const auto b = nlohmann::json::parse(got, nullptr, false);
    if (!a.is_discarded() && !b.is_discarded() && (a.is_object() || a.is_array())) return a == b;
    return want == got;
}

// Runs every case of one provider; `base` is the path the Server ends in.
// `eachRequest` checks what no table can (a signature).
inline void RunProviderCases(const std::string& provider, const std::string& base, const std::vector<ProviderCase>& cases,
                             const std::vector<std::string>& secrets,
                             const std::function<void(const PageRequest&)>& eachRequest = {}) {
    for (const ProviderCase& c : cases) {
        SCOPED_TRACE(provider + ": " + c.title);
        LookupPage page;
        std::vector<PageReply> script;
        for (const Expected& e : c.exchanges) script.push_back(e.reply);
        script.push_back(Reply(599, "request beyond the script"));
        page.SetScript(script);
        dns::Entry entry;
        const dns::DnsProvider& p = dns::ProviderNamed(provider);
        entry.protocol = std::string(p.name);
        entry.server = page.Url(base);
        for (const auto& [name, value] : c.values) {
            if (name == "Hostname") entry.hostname = value;
            if (name == "Zone") entry.zone = value;
            if (name == "Username") entry.username = value;
            if (name == "Password") entry.password = value;
            if (name == "Token") entry.token = value;
            if (name == "TTL") entry.ttl = static_cast<std::uint32_t>(std::stoul(value));
            if (name == "IPv6") entry.ipv6 = value == "1";
        }
        if (entry.zone.empty() && p.usesZone) entry.zone = dns::DefaultZone(entry.hostname);
        dns::HttpLimits limits;
        limits.total = std::chrono::milliseconds(5000);
        auto client = dns::MakeRecordClient(entry, limits);
        ASSERT_NE(client, nullptr);
        dns::Answer answer;
        if (c.readOnly) {
            const dns::RecordRead read = client->Read(dns::RecordType::A);
            answer = read.answer;
            EXPECT_EQ(read.addresses, c.addresses);
        } else {
            answer = client->Update(c.wanted);
        }
        EXPECT_EQ(answer.kind, c.kind) << answer.code << ": " << answer.meaning;
        if (!c.code.empty()) {
            EXPECT_EQ(answer.code, c.code) << answer.meaning;
        }
        if (!c.meaningHas.empty()) {
            EXPECT_NE(answer.meaning.find(c.meaningHas), std::string::npos) << answer.meaning;
        }
        EXPECT_GE(answer.wait, c.wait);
        for (const std::string& secret : secrets) {
            EXPECT_EQ((answer.code + answer.meaning).find(secret), std::string::npos) << "a secret in the answer";
        }
        const std::vector<PageRequest> requests = page.Requests();
        ASSERT_EQ(requests.size(), c.exchanges.size());
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const Expected& want = c.exchanges[i];
            const PageRequest& got = requests[i];
            SCOPED_TRACE("request " + std::to_string(i + 1) + ": " + got.method + " " + got.path);
            EXPECT_EQ(got.method, want.method);
            EXPECT_EQ(got.path, base + want.target);
            for (const std::string& header : want.headers) {
                const auto colon = header.find(": ");
                EXPECT_EQ(got.Header(header.substr(0, colon)), header.substr(colon + 2)) << header;
            }
            EXPECT_TRUE(SameBody(want.body, got.body)) << "sent: " << got.body << "\nwanted: " << want.body;
            if (eachRequest) eachRequest(got);
        }
    }
}

}  // namespace corvane::test
