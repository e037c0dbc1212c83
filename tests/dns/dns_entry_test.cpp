// Reading and saving DNS entries in the hive.
#include <gtest/gtest.h>

#include "core/errors.h"
#include "dns/dns_test_support.h"
#include "providers/dns_provider.h"

namespace corvane::test {
namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

class DnsEntryTest : public ::testing::Test {
protected:
    void Write(const std::string& entry, const std::string& name, const std::string& text) {
        bench_.hive().WriteValue(std::string(dns::kDnsKey) + "\\" + entry, name, ValueType::REG_SZ, StringValueData(text));
    }
    UpdaterBench bench_;
};

TEST_F(DnsEntryTest, ValuesInAnyLetterCaseWithTheProtocolsDefaults) {
    Write("home", "PROTOCOL", "Cloudflare");
    Write("home", "hostname", "home.example.org");
    Write("home", "token", "plain-token");  // a plain REG_SZ secret, as corvane-reg writes it
    Write("duck", "Protocol", "duckdns");
    Write("duck", "Hostname", "myhome");
    Write("duck", "Token", "t");
    const auto entries = dns::ReadEntries(bench_.hive(), bench_.protector());
    ASSERT_EQ(entries.size(), 2u);
    const dns::Entry& cf = entries[0].entry;
    EXPECT_EQ(entries[0].problem, "");
    EXPECT_EQ(cf.name, "home");
    EXPECT_EQ(cf.protocol, "cloudflare");
    EXPECT_EQ(cf.server, "https://api.cloudflare.com/client/v4");
    EXPECT_EQ(cf.zone, "example.org");
    EXPECT_EQ(cf.token, "plain-token");
    EXPECT_EQ(cf.ttl, 300u);
    EXPECT_TRUE(cf.ipv4);
    EXPECT_FALSE(cf.ipv6);
    EXPECT_TRUE(cf.enabled);
    EXPECT_EQ(entries[1].entry.server, "https://www.duckdns.org");
    EXPECT_EQ(entries[1].entry.zone, "");
}

TEST_F(DnsEntryTest, UnusableEntriesSayWhy) {
    struct Case {
        Values values;
        std::string problem;
    };
    const std::vector<Case> cases{
        {{{"Hostname", "a.example.org"}}, "no protocol is set"},
        {{{"Protocol", "ftp"}, {"Hostname", "a.example.org"}}, "the protocol \"ftp\" is not one of"},
        {{{"Protocol", "dyndns2"}, {"Hostname", "a.example.org"}, {"Username", "u"}, {"Password", "p"}}, "no Server is set"},
        {{{"Protocol", "dyndns2"}, {"Server", "https://x"}, {"Username", "u"}, {"Password", "p"}}, "no Hostname is set"},
        {{{"Protocol", "dyndns2"}, {"Hostname", "a.example.org"}, {"Server", "https://x"}, {"Username", "u"}},
         "no Password is set"},
        {{{"Protocol", "cloudflare"}, {"Hostname", "a.example.org"}}, "no Token is set"},
        {{{"Protocol", "rfc2136"}, {"Hostname", "a.example.org"}, {"Server", "ns1"}, {"KeyName", "k"}}, "no KeySecret is set"},
        {{{"Protocol", "rfc2136"}, {"Hostname", "a.example.org"}, {"Server", "ns1"}, {"KeyName", "k"},
          {"KeySecret", "c2VjcmV0"}, {"KeyAlgorithm", "hmac-md5"}},
         "the key algorithm \"hmac-md5\" is not hmac-sha256 or hmac-sha512"},
        {{{"Protocol", "cloudflare"}, {"Hostname", "a.example.org"}, {"Token", "t"}, {"TTL", "30"}},
         "the TTL must be 1 (automatic) or 60 to 86400 seconds"},
        {{{"Protocol", "duckdns"}, {"Hostname", "a"}, {"Token", "t"}, {"TTL", "soon"}}, "the value TTL is not a number"},
        // A line break in a value that goes into a header, a URL or a DNS name would add one of its own.
        {{{"Protocol", "powerdns"}, {"Hostname", "a.example.org"}, {"Server", "http://127.0.0.1:8081"},
          {"Token", "key\r\nX-Injected: 1"}},
         "the value Token holds a control character (CR)"},
        {{{"Protocol", "cloudflare"}, {"Hostname", "a.example.org\nX-Injected: 1"}, {"Token", "t"}},
         "the value Hostname holds a control character (LF)"},
        {{{"Protocol", "rfc2136"}, {"Hostname", "a.example.org"}, {"Server", "ns1\r"}, {"KeyName", "k"},
          {"KeySecret", "c2VjcmV0"}},
         "the value Server holds a control character (CR)"},
        {{{"Protocol", "dyndns2"}, {"Hostname", "a.example.org"}, {"Server", "https://x"}, {"Username", "u\tv"},
          {"Password", "p"}},
         "the value Username holds a control character (TAB)"},
        {{{"Protocol", "rfc2136"}, {"Hostname", "a.example.org"}, {"Server", "ns1"}, {"KeyName", "k\x1b"},
          {"KeySecret", "c2VjcmV0"}, {"Zone", "example.org"}},
         "the value KeyName holds a control character (0x1B)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "e" + std::to_string(n++);
        for (const auto& [value, text] : c.values) Write(name, value, text);
        const auto stored = dns::ReadEntry(bench_.hive(), bench_.protector(), name);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->problem.rfind(c.problem, 0), 0u) << name << ": " << stored->problem;
        // Saving through the checks refuses the same values with the same reason.
        try {
            dns::SaveEntry(bench_.hive(), bench_.protector(), "s" + name, c.values, true);
            ADD_FAILURE() << name << " was saved";
        } catch (const CorvaneError& e) {
            EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
        }
        EXPECT_FALSE(dns::ReadEntry(bench_.hive(), bench_.protector(), "s" + name).has_value());
    }
}

TEST_F(DnsEntryTest, SavedSecretsAreProtectedAndStateIsTheServicesOwn) {
    bench_.Save("home", {{"protocol", "dyndns2"}, {"Hostname", "home.example.org"}, {"Server", "https://dyn.example"},
                         {"Username", "user"}, {"password", "very-secret-password"}, {"TTL", "60"}});
    const auto password = bench_.hive().ReadValue(std::string(dns::kDnsKey) + "\\home", "Password");
    ASSERT_TRUE(password.has_value());
    EXPECT_EQ(password->type, ValueType::REG_BINARY);
    EXPECT_EQ(ReadFile(bench_.hive().Path()).find("very-secret-password"), std::string::npos);
    EXPECT_EQ(bench_.Stored("home").entry.password, "very-secret-password");
    EXPECT_EQ(bench_.hive().ReadValue(std::string(dns::kDnsKey) + "\\home", "TTL")->type, ValueType::REG_DWORD);

    EXPECT_THROW(bench_.Save("HOME", {{"Protocol", "duckdns"}}), CorvaneError);  // exists already
    EXPECT_THROW(bench_.Save("other", {{"Protocol", "duckdns"}}, false), CorvaneError);  // no such entry
    EXPECT_THROW(bench_.Save("home", {{"LastAddress", "1.2.3.4"}}, false), CorvaneError);
    EXPECT_THROW(bench_.Save("home", {{"Colour", "blue"}}, false), CorvaneError);
    EXPECT_THROW(bench_.Save("a\\b", {{"Protocol", "duckdns"}}), CorvaneError);

    // The state stays with unchanged settings and goes with changed ones.
    dns::WriteEntryState(bench_.hive(), "home", {"203.0.113.7", "", 1'800'000'000, "good"});
    bench_.Save("home", {{"Username", "user"}}, false);
    EXPECT_EQ(bench_.Stored("home").state.lastAddress, "203.0.113.7");
    bench_.Save("home", {{"Hostname", "other.example.org"}}, false);
    EXPECT_EQ(bench_.Stored("home").state.lastAddress, "");
    EXPECT_EQ(bench_.Stored("home").state.lastResult, "good");
    EXPECT_EQ(bench_.Stored("home").state.lastUpdate, 1'800'000'000);

    // An empty value removes a setting.
    bench_.Save("home", {{"TTL", ""}}, false);
    EXPECT_EQ(bench_.Stored("home").entry.ttl, 300u);

    bench_.Save("home2", {{"Protocol", "duckdns"}, {"Hostname", "h"}, {"Token", "t"}});
    EXPECT_TRUE(dns::RemoveEntry(bench_.hive(), "HOME"));
    EXPECT_FALSE(dns::RemoveEntry(bench_.hive(), "home"));
    const auto left = dns::ReadEntries(bench_.hive(), bench_.protector());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].entry.name, "home2");
    EXPECT_TRUE(bench_.hive().EnumValues(std::string(dns::kDnsKey) + "\\home").empty());
}

TEST(DnsUpdateTimeTest, RoundTrips) {
    EXPECT_EQ(dns::FormatUpdateTime(1'800'000'000), "2027-01-15T08:00:00Z");
    EXPECT_EQ(dns::ParseUpdateTime("2027-01-15T08:00:00Z"), 1'800'000'000);
    EXPECT_FALSE(dns::ParseUpdateTime("yesterday").has_value());
    EXPECT_FALSE(dns::ParseUpdateTime("").has_value());
}

}  // namespace
}  // namespace corvane::test

namespace corvane::test {
namespace {

// What a form takes as a server and what the entry stores, both ways.
TEST(DnsEntryFields, ServerTypedInAFormAndShownBack) {
    struct Case {
        std::string_view protocol;
        std::string typed, stored;
    };
    const std::vector<Case> cases{
        {"dyndns2", "dynupdate.no-ip.com", "https://dynupdate.no-ip.com"},
        {"dyndns2", " update.dedyn.io ", "https://update.dedyn.io"},
        {"dyndns2", "http://127.0.0.1:8053", "http://127.0.0.1:8053"},  // a whole address as it is
        {"powerdns", "127.0.0.1:8081", "http://127.0.0.1:8081"},         // its API serves no TLS
        {"powerdns", "https://pdns.example.org", "https://pdns.example.org"},
        {"rfc2136", "ns1.example.org:5353", "ns1.example.org:5353"},     // a DNS server, no URL
        {"cloudflare", "", ""},
        {"dyndns2", "HTTPS://Upper.example", "HTTPS://Upper.example"},  // shown back as stored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const dns::DnsProvider& provider = dns::ProviderNamed(c.protocol);
        EXPECT_EQ(dns::ServerFromForm(provider, c.typed), c.stored);
        EXPECT_EQ(dns::ServerFromForm(provider, dns::ServerForForm(provider, c.stored)), c.stored);
    }
    EXPECT_EQ(dns::ServerForForm(dns::ProviderNamed("dyndns2"), "https://dynupdate.no-ip.com"), "dynupdate.no-ip.com");
    EXPECT_EQ(dns::ServerForForm(dns::ProviderNamed("powerdns"), "http://127.0.0.1:8081"), "127.0.0.1:8081");
}

// Each protocol's form asks for what saving needs: an entry with only the required fields
// filled is taken, and one lacking any of them is refused naming it.
TEST(DnsEntryFields, RequiredFieldsAreWhatSavingNeeds) {
    for (const dns::DnsProvider* provider : dns::DnsProviders::All()) {
        SCOPED_TRACE(std::string(provider->name));
        std::vector<std::pair<std::string, std::string>> values{{"Protocol", std::string(provider->name)}};
        for (const dns::ProviderValue& field : provider->values) {
            if (field.required) values.emplace_back(std::string(field.value), "v.example.org");
        }
        EXPECT_TRUE(dns::IsSecretDnsValue(provider->values.back().value));  // the secret is asked last
        UpdaterBench bench;
        EXPECT_NO_THROW(bench.Save("whole", values));
        for (std::size_t skip = 1; skip < values.size(); ++skip) {
            auto lacking = values;
            lacking.erase(lacking.begin() + static_cast<std::ptrdiff_t>(skip));
            try {
                bench.Save("lacking", lacking);
                ADD_FAILURE() << "saved without " << values[skip].first;
            } catch (const CorvaneError& e) {
                EXPECT_NE(std::string(e.what()).find("no " + values[skip].first + " is set"), std::string::npos) << e.what();
            }
        }
    }
}

}  // namespace
}  // namespace corvane::test
