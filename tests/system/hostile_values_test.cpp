// What the real CorvaneService takes through its control port, and what it sends on: lists
// bounded, entry names of a sensible alphabet, no control character into a header, a URL or a
// DNS name, no address that no one outside can reach, and one short line of LastResult.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "dns/dns_entry.h"
#include "platform/data_protection.h"
#include "platform/registry.h"
#include "protocol/control_client.h"
#include "service/dns_commands.h"
#include "service/push_targets.h"
#include "service/settings_store.h"
#include "support/lookup_page.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using test::PageReply;

// The upper limit for each wait on the service: startup, control requests, expected results and
// shutdown.
constexpr auto kGenerous = 60s;

// Each test gets its own data directory, port and lookup page. A test first scripts its pages and
// puts any entries in the hive, then calls Start itself, so the service finds everything in place
// at its first lookup.
class HostileValues : public ::testing::Test {
protected:
    // The hive and the protector are local, so both are closed again before a test starts the
    // service on the same file.
    void SetUp() override {
        Hive hive(HivePath());
        DataProtector protector(MachineKeyPathFor(HivePath()));
        WriteSettingValue({hive, protector}, "PublicIPLookupURL", page_.Url());
    }
    // A test that never called Start has nothing to stop. For the others, an exit status of 0
    // after SIGTERM is part of what is tested.
    void TearDown() override {
        if (!service_) return;
        service_->Signal(SIGTERM);
        EXPECT_EQ(service_->Wait(kGenerous), 0) << test::ReadFile(dataDir_ / "stderr");
    }

    std::filesystem::path HivePath() const { return dataDir_ / "registry.db"; }
    std::string Events() const { return test::ReadFile(dataDir_ / "events"); }

    // The default interval is 24 hours, so no second periodic lookup falls within a test. Waiting
    // for the port means that a control request made right after Start finds a listener.
    void Start(std::chrono::milliseconds interval = 86'400'000ms) {
        service_ = std::make_unique<test::Process>(
            test::ConsoleServiceOptions(test::BinDir() / "CorvaneService", dataDir_.path(), port_, interval));
        ASSERT_TRUE(test::WaitForPort(port_, kGenerous)) << test::ReadFile(dataDir_ / "stderr");
    }

    ControlClient Client() {
        ControlClientOptions options(port_);
        options.timeout = kGenerous;
        return ControlClient(options);
    }

    // The service's refusal of a request, or "" when it took it.
    template <class Request>
    std::string Refusal(Request request) {
        // Only ControlSaveError becomes text. Any other exception, such as one for a failed
        // connection, leaves this helper and fails the test instead of passing for a refusal.
        try {
            request();
            return {};
        } catch (const ControlSaveError& e) {
            return e.what();
        }
    }

    // Everything but the name stays the same, so a refusal can be put down to the name.
    static NamedValues DuckEntry(const std::string& name) {
        return {{"Action", "add"}, {"Entry", name}, {"Protocol", "duckdns"}, {"Hostname", "myhome"}, {"Token", "t"}};
    }

    // A dyndns2 entry in the hive whose update server is `server`.
    void StoreDyndnsEntry(const test::LookupPage& server, const std::string& extra = {}) {
        // Writing straight to the hive goes round the checks of the control port, so a test can
        // plant values that a save would refuse. An empty `extra` leaves Token out altogether.
        Hive hive(HivePath());
        const std::string key = std::string(dns::kDnsKey) + "\\home";
        std::vector<std::pair<std::string, std::string>> values{{"Protocol", "dyndns2"},
                                                                {"Hostname", "home.example.test"},
                                                                {"Server", server.Url("")},
                                                                {"Username", "user"},
                                                                {"Password", "pass"}};
        if (!extra.empty()) values.emplace_back("Token", extra);
        for (const auto& [name, text] : values) hive.WriteValue(key, name, ValueType::REG_SZ, StringValueData(text));
    }

    std::string LastResult() {
        // The hive is opened anew for each read, since the service writes it from another process.
        // A missing value gives "", so polling for a prefix simply goes on until the first result
        // is there.
        Hive hive(HivePath(), Hive::Mode::ReadOnly);
        const auto value = hive.ReadValue(std::string(dns::kDnsKey) + "\\home", "LastResult");
        return value ? StringFromValueData(value->data) : std::string();
    }

    // Members are destroyed in reverse order: the service goes before the page it asks and the
    // directory it works in.
    test::TempDir dataDir_;
    test::LookupPage page_;
    std::uint16_t port_ = test::FreeLoopbackPort();
    std::unique_ptr<test::Process> service_;
};

TEST_F(HostileValues, ListsAreBoundedAndEntryNamesKeepToTheirAlphabet) {
    Start();
    // ".hidden" and "-x" use allowed characters only and fail for their first one; the 65 letters
    // fail for length alone. A backslash would separate keys in a hive path, as in the one
    // StoreDyndnsEntry builds.
    for (const std::string& name : std::vector<std::string>{" ", "Pending Change", "a\"b", "it's", ".hidden", "-x", "tab\there", "a\\b",
                                   "caf\xc3\xa9", std::string(65, 'n')}) {
        SCOPED_TRACE(name);
        const std::string refusal = Refusal([&] { Client().SaveDnsEntry(DuckEntry(name)); });
        EXPECT_NE(refusal.find("letters, digits, dots, hyphens or underscores"), std::string::npos) << refusal;
    }
    // None of the refused names left an entry behind, so the count up to the limit below starts
    // from zero.
    EXPECT_TRUE(Client().GetDnsEntries().empty());

    // Names such as "e0_x.y-z" also show that a dot, a hyphen and an underscore are accepted after
    // the first character.
    for (std::size_t i = 0; i < kMaxDnsEntries; ++i) {
        ASSERT_EQ(Refusal([&] { Client().SaveDnsEntry(DuckEntry("e" + std::to_string(i) + "_x.y-z")); }), "");
    }
    // The number is spelled out in the expected text, so a change of kMaxDnsEntries has to be made
    // here too.
    EXPECT_EQ(Refusal([&] { Client().SaveDnsEntry(DuckEntry("one-more")); }),
              "There are 100 DNS entries already, the most the service keeps: remove one before adding another.");
    // A change of one that is there still goes.
    EXPECT_EQ(Refusal([&] { Client().SaveDnsEntry({{"Action", "set"}, {"Entry", "e0_x.y-z"}, {"TTL", "600"}}); }),
              "");

    for (std::size_t i = 0; i < kMaxPushTargets; ++i) {
        ASSERT_EQ(Refusal([&] { Client().AddNotifyTarget("ntfy://ntfy.example.test/topic" + std::to_string(i)); }),
                  "");
    }
    EXPECT_EQ(Refusal([&] { Client().AddNotifyTarget("ntfy://ntfy.example.test/one-more"); }),
              "There are 50 push targets already, the most the service keeps: remove one before adding another.");
    // The refused target was not stored either.
    EXPECT_EQ(Client().ListNotifyTargets().size(), kMaxPushTargets);
}

TEST_F(HostileValues, ControlCharactersAreRefusedAtTheSaveAndNeverSentFromTheHive) {
    test::LookupPage server;
    // A request that did get out would be answered normally and counted, which the last check
    // relies on.
    server.SetScript({PageReply::Address("good 203.0.113.5")});
    StoreDyndnsEntry(server, "t\r\nX-Injected: 1");
    page_.SetScript({PageReply::Address("203.0.113.5")});
    Start();

    struct Case {
        NamedValues request;
        // A part of the expected message, searched for within the whole refusal.
        std::string refusal;
    };
    // The message names the first control character found: "key\r\nX-Injected: 1" is reported as
    // CR, not LF.
    const Case cases[] = {
        {{{"Action", "add"}, {"Entry", "pdns"}, {"Protocol", "powerdns"}, {"Hostname", "a.example.test"},
          {"Server", "http://127.0.0.1:8081"}, {"Token", "key\r\nX-Injected: 1"}},
         "the value Token holds a control character (CR)"},
        {{{"Action", "add"}, {"Entry", "cf"}, {"Protocol", "cloudflare"}, {"Hostname", "a.example.test\nX: 1"},
          {"Token", "t"}},
         "the value Hostname holds a control character (LF)"},
        {{{"Action", "add"}, {"Entry", "bind"}, {"Protocol", "rfc2136"}, {"Hostname", "a.example.test"},
          {"Server", "ns1.example.test\r"}, {"KeyName", "k"}, {"KeySecret", "c2VjcmV0"}},
         "the value Server holds a control character (CR)"},
    };
    for (const Case& c : cases) {
        const std::string refusal = Refusal([&] { Client().SaveDnsEntry(c.request); });
        EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
        EXPECT_EQ(refusal.find("X-Injected"), std::string::npos) << "a refusal repeats no value";
    }
    const std::string headers =
        Refusal([&] { Client().SaveNamedSettings({{"WebhookHeaders", "Title: A\rX-Injected: 1"}}); });
    EXPECT_EQ(headers, "WebhookHeaders: header line 1 holds a control character (CR)");

    // The entry put in the hive by hand is refused where it is used: nothing goes out.
    ASSERT_TRUE(test::WaitUntil(
        [&] { return Events().find("holds a control character (CR)") != std::string::npos; }, kGenerous))
        << Events();
    // This count means something only after the wait above, which shows that the service has
    // reached the entry and turned it down.
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(HostileValues, AddressesNoOneOutsideCanReachAreNeverPublished) {
    test::LookupPage server;
    server.SetScript({PageReply::Address("good")});
    StoreDyndnsEntry(server);
    // These lie in ranges set aside for protocol assignments and for benchmarking. The result of
    // the first round stays in the hive, so the awaited prefix includes the address and an old
    // result cannot satisfy the second round.
    for (const std::string& address : {"192.0.0.1"s, "198.18.0.1"s}) {
        SCOPED_TRACE(address);
        page_.SetScript({PageReply::Address(address)});
        Start();
        ASSERT_TRUE(test::WaitUntil([&] { return LastResult().starts_with("not sent: " + address); }, kGenerous))
            << LastResult() << "\n" << Events();
        EXPECT_NE(LastResult().find("is not a public address ("), std::string::npos) << LastResult();
        EXPECT_NE(Events().find(address + " is not a public address ("), std::string::npos) << Events();
        // The next round uses the same port and data directory, so this service must have ended
        // first. The reset keeps the fixture's own TearDown from signalling a process that is
        // already gone.
        TearDown();
        service_.reset();
    }
    EXPECT_EQ(server.RequestCount(), 0u);
    // A documentation address, as every test uses, still goes.
    page_.SetScript({PageReply::Address("203.0.113.5")});
    Start();
    // The same entry and server now get exactly one request, so the zero above came from the
    // addresses and not from a broken setup.
    EXPECT_TRUE(test::WaitUntil([&] { return server.RequestCount() == 1; }, kGenerous)) << Events();
}

TEST_F(HostileValues, ALongReplyBecomesOneShortLastResult) {
    test::LookupPage server;
    // The reply begins with a word the service does not know, hence the "retrying:" result, and
    // runs on for 65,000 characters before its line break.
    server.SetScript({PageReply::Address("unheard-of" + std::string(65'000, 'y') + "\r\nsecond line")});
    StoreDyndnsEntry(server);
    page_.SetScript({PageReply::Address("203.0.113.5")});
    Start();
    ASSERT_TRUE(test::WaitUntil([&] { return LastResult().starts_with("retrying: unheard-of"); }, kGenerous))
        << Events();
    const std::string result = LastResult();
    // The limit includes the closing dots.
    EXPECT_LE(result.size(), dns::kLastResultBytes);
    EXPECT_TRUE(result.ends_with("...")) << result;
    EXPECT_EQ(result.find_first_of("\r\n"), std::string::npos);
}

}  // namespace
}  // namespace corvane
