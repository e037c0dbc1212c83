// The real CorvaneService calling a web hook of the test's own on 127.0.0.1 when the lookup
// page reports a new address, and writing the metrics file that a real node_exporter reads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>

#include "alerts/webhook_presets.h"
#include "platform/data_protection.h"
#include "platform/host_lookup.h"
#include "platform/registry.h"
#include "service/public_ip_lookup.h"
#include "service/settings_store.h"
#include "support/lookup_page.h"
#include "support/stored_settings.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::PageReply;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr auto kGenerous = 60s;
constexpr const char* kNodeExporter = "/usr/bin/prometheus-node-exporter";

class PushAlertsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = programDir_ / "CorvaneService";
        std::filesystem::copy_file(test::BinDir() / "CorvaneService", program_);
        Hive hive(HivePath());
        hive.WriteValue(kSettingsKey, "PublicIPLookupURL", ValueType::REG_SZ, StringValueData(page_.Url()));
        const WebhookPreset& json = WebhookPresets().back();
        SetSettings({{"WebhookEnabled", "-1"},
                     {"WebhookURL", receiver_.Url("/hook?token=Query-Secret")},
                     {"WebhookMethod", std::string(json.method)},
                     {"WebhookContentType", std::string(json.contentType)},
                     {"WebhookHeaders", "Authorization: Bearer Header-Secret"},
                     {"WebhookBody", std::string(json.body)}});
    }

    void SetSettings(const test::SettingList& settings) { test::StoreSettings(HivePath(), settings); }

    std::unique_ptr<test::Process> Start() {
        test::Process::Options o =
            test::ConsoleServiceOptions(program_, dataDir_.path(), test::FreeLoopbackPort(), std::chrono::milliseconds(300));
        o.unsetEnv.push_back("CORVANE_CA_BUNDLE");
        return std::make_unique<test::Process>(o);
    }

    void Stop(test::Process& service) {
        service.Signal(SIGTERM);
        EXPECT_EQ(service.Wait(kGenerous), 0) << test::ReadFile(dataDir_ / "stderr");
    }

    // Runs the service until the history has a line and two more checks have gone by.
    void RunPastTheFirstLogLine() {
        auto service = Start();
        ASSERT_TRUE(test::WaitUntil([&] { return LogLines() >= 1; }, kGenerous)) << test::ReadFile(dataDir_ / "stderr");
        const std::size_t seen = page_.RequestCount();
        ASSERT_TRUE(test::WaitUntil([&] { return page_.RequestCount() >= seen + 2; }, kGenerous));
        Stop(*service);
    }

    std::size_t LogLines() const {
        const std::string text = test::ReadFile(programDir_ / "corvane.log");
        std::size_t lines = 0;
        for (auto pos = text.find("\r\n"); pos != std::string::npos; pos = text.find("\r\n", pos + 2)) ++lines;
        return lines;
    }

    std::filesystem::path HivePath() const { return dataDir_ / "registry.db"; }
    std::string Events() const { return test::EventLogWithoutRunEntries(test::ReadFile(dataDir_ / "events")); }

    test::LookupPage page_;      // the public-address lookup page
    test::LookupPage receiver_;  // the web hook
    test::TempDir programDir_;
    test::TempDir dataDir_;
    std::filesystem::path program_;
};

TEST_F(PushAlertsEndToEnd, TwoChangesReachTheWebhookAndNodeExporterReadsTheMetrics) {
    test::TempDir textfiles;
    const std::uint16_t exporterPort = test::FreeLoopbackPort();
    test::Process exporter({.args = {kNodeExporter, "--web.listen-address=127.0.0.1:" + std::to_string(exporterPort),
                                     "--collector.disable-defaults", "--collector.textfile",
                                     "--collector.textfile.directory=" + textfiles.path().string()},
                            .stderrFile = dataDir_ / "exporter"});
    ASSERT_TRUE(test::WaitForPort(exporterPort, kGenerous)) << test::ReadFile(dataDir_ / "exporter");

    // The second reply is what a hostile or broken page might send.
    const std::string hostile = "198.51.100.7 \"x\\y\"";
    SetSettings({{"MetricsFile", (textfiles / "corvane.prom").string()}});
    page_.SetScript({PageReply::Address("203.0.113.5"), PageReply::Address(hostile)});
    receiver_.SetScript({PageReply::Address("ok")});
    auto service = Start();
    ASSERT_TRUE(test::WaitUntil([&] { return receiver_.RequestCount() >= 2 && LogLines() >= 2; }, kGenerous))
        << test::ReadFile(dataDir_ / "stderr");
    // A later check that sees no change rewrites the file too.
    const std::size_t seen = page_.RequestCount();
    ASSERT_TRUE(test::WaitUntil([&] { return page_.RequestCount() >= seen + 2; }, kGenerous));

    const auto hooks = receiver_.Requests();
    ASSERT_EQ(hooks.size(), 2u);
    const std::vector<std::pair<std::string, std::string>> expected = {{"203.0.113.5", ""}, {hostile, "203.0.113.5"}};
    for (std::size_t i = 0; i < hooks.size(); ++i) {
        EXPECT_EQ(hooks[i].path, "/hook?token=Query-Secret");
        EXPECT_EQ(hooks[i].Header("Authorization"), "Bearer Header-Secret");
        const auto doc = nlohmann::json::parse(hooks[i].body, nullptr, false);
        ASSERT_FALSE(doc.is_discarded()) << hooks[i].body;
        EXPECT_EQ(doc["publicIPAddress"], expected[i].first);
        EXPECT_EQ(doc["previousPublicIPAddress"], expected[i].second);
        EXPECT_EQ(doc["computerName"], LookupComputerName());
        EXPECT_EQ(doc["localIPAddress"], LookupLocalIPAddress());
    }

    struct stat info {};
    ASSERT_EQ(::stat((textfiles / "corvane.prom").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    const std::string metrics = PublicIPLookup().LookupPublicIPAddress(
        "http://127.0.0.1:" + std::to_string(exporterPort) + "/metrics");
    Stop(*service);

    EXPECT_THAT(metrics, HasSubstr("\nnode_textfile_scrape_error 0\n"));
    EXPECT_THAT(metrics, HasSubstr("\ncorvane_public_ip_info{address=\"198.51.100.7 \\\"x\\\\y\\\"\",family=\"ipv4\"} 1\n"));
    EXPECT_THAT(metrics, Not(HasSubstr("corvane_public_ip_info{address=\"203.0.113.5\"")));
    EXPECT_THAT(metrics, HasSubstr("\ncorvane_alerts_total{channel=\"webhook\",result=\"sent\"} 2\n"));
    EXPECT_THAT(metrics, HasSubstr("\ncorvane_alerts_total{channel=\"webhook\",result=\"failed\"} 0\n"));
    EXPECT_THAT(metrics, HasSubstr("\ncorvane_alerts_total{channel=\"email\",result=\"sent\"} 0\n"));
    EXPECT_THAT(metrics, HasSubstr("\ncorvane_lookup_failures_total 0\n"));
    EXPECT_THAT(metrics, HasSubstr("# TYPE corvane_last_change_timestamp_seconds gauge\n"));
    EXPECT_THAT(metrics, ::testing::ContainsRegex("\ncorvane_last_change_timestamp_seconds\\{family=\"ipv4\"\\} [0-9.e+]+\n"));
    EXPECT_THAT(metrics, ::testing::ContainsRegex("\ncorvane_last_check_timestamp_seconds [0-9.e+]+\n"));
    EXPECT_THAT(metrics, HasSubstr("\ncorvane_check_interval_seconds 0.3\n"));  // the interval in force
    // Each change and each sent alert is told, at the information level, with no secret.
    EXPECT_EQ(Events(), "CorvaneSvc\tinformation\tPublic IP address changed from (none) to 203.0.113.5\n"
                        "CorvaneSvc\tinformation\tWebhook alert sent\n"
                        "CorvaneSvc\tinformation\tPublic IP address changed from 203.0.113.5 to " + hostile + "\n"
                        "CorvaneSvc\tinformation\tWebhook alert sent\n");
}

// Switched off, with every other web hook value still stored: no request, no warning, no metrics
// file, and the history line as before.
TEST_F(PushAlertsEndToEnd, SwitchedOffSendsNothingAndWritesNoFile) {
    SetSettings({{"WebhookEnabled", "0"}});
    page_.SetScript({PageReply::Address("203.0.113.5")});
    receiver_.SetScript({PageReply::Address("ok")});
    RunPastTheFirstLogLine();

    EXPECT_EQ(receiver_.RequestCount(), 0u);
    EXPECT_EQ(Events(), "CorvaneSvc\tinformation\tPublic IP address changed from (none) to 203.0.113.5\n");
    const std::string log = test::ReadFile(programDir_ / "corvane.log");
    EXPECT_THAT(log, ::testing::EndsWith(",203.0.113.5," + LookupLocalIPAddress() + "\r\n"));
    EXPECT_EQ(LogLines(), 1u);
    for (const auto& dir : {programDir_.path(), dataDir_.path()}) {
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            EXPECT_NE(entry.path().extension(), ".prom") << entry.path();
    }
}

struct FailingHook {
    const char* name;
    PageReply reply;
    bool refused;  // no receiver listening at all
};

class PushAlertsFailure : public PushAlertsEndToEnd, public ::testing::WithParamInterface<FailingHook> {};

TEST_P(PushAlertsFailure, OneWarningWithoutSecretsAndTheLogLineIsStillWritten) {
    if (GetParam().refused) {
        SetSettings({{"WebhookURL", "http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) +
                                        "/hook?token=Query-Secret"}});
    }
    receiver_.SetScript({GetParam().reply});
    page_.SetScript({PageReply::Address("203.0.113.5")});
    RunPastTheFirstLogLine();

    const std::string events = Events();
    EXPECT_THAT(events, ::testing::MatchesRegex("CorvaneSvc\tinformation\tPublic IP address changed from \\(none\\) to "
                                                "203\\.0\\.113\\.5\n"
                                                "CorvaneSvc\twarning\tWebhook alert could not be sent: [^\n]*\n"));
    EXPECT_THAT(events, Not(HasSubstr("Secret")));
    EXPECT_EQ(LogLines(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Replies, PushAlertsFailure,
                         ::testing::Values(FailingHook{"ServerError", PageReply::Status(500), false},
                                           FailingHook{"Refused", PageReply::Status(200), true},
                                           FailingHook{"Hang", PageReply::Hang(), false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
