// The real CorvaneService sending a change to push targets written as notification URLs, one
// receiver of the test's own per service (over HTTPS, each service's host name led to it), and
// pinging a monitor after every check; corvanectl managing both.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "platform/data_protection.h"
#include "platform/host_lookup.h"
#include "platform/registry.h"
#include "protocol/control_client.h"
#include "service/settings_store.h"
#include "support/fake_control_server.h"
#include "support/lookup_page.h"
#include "support/smtp_test_server.h"
#include "support/stored_settings.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::PageReply;
using test::PageRequest;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr auto kGenerous = 60s;

// Every token holds "secret", so one search finds any of them wherever it turns up.
const std::map<std::string, std::string> kTargets = {
    {"ntfy", "ntfy://:tk_secretNtfy@ntfy.example.test/backups?title=NAS&priority=high&tags=floppy_disk"},
    {"discord", "discord://Secret_discord_tok@693853386302554172?title=NAS"},
    {"slack", "slack://hook:T0SECRET1A-B0SECRET2A-Secret3Secret3Secret3Sec@webhook"},
    {"mattermost", "mattermost://corvane@chat.example.test/secretMatterHook/town-square"},
    {"gotify", "gotify://gotify.example.test/sub/AsecretGotify1?priority=5"},
    {"telegram", "telegram://123456:Secret-tg_tok@telegram?chats=@home_chan,-1001234567890"},
    {"pushover", "pushover://shoutrrr:SecretAppToken1@SecretUserKey1/?devices=phone"},
    {"generic", "generic://hooks.example.test/api/notify?template=json&@Authorization=Bearer%20secretGeneric"},
};

// The host each service's requests go to.
const std::map<std::string, std::string> kHosts = {
    {"ntfy", "ntfy.example.test"},     {"discord", "discord.com"},          {"slack", "hooks.slack.com"},
    {"mattermost", "chat.example.test"}, {"gotify", "gotify.example.test"}, {"telegram", "api.telegram.org"},
    {"pushover", "api.pushover.net"},  {"generic", "hooks.example.test"},   {"monitor", "hc.example.test"},
};

bool HoldsSecret(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text.find("secret") != std::string::npos;
}

class PushTargetsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"CorvaneService", "corvanectl"})
            std::filesystem::copy_file(test::BinDir() / name, programDir_ / name);
        const test::TestCertificates certs = test::MakeTestCertificates(certDir_.path());
        caFile_ = certs.caCert;
        std::string names;
        for (const auto& [kind, host] : kHosts) names += (names.empty() ? "DNS:" : ",DNS:") + host;
        test::MakeSignedCertificate(certDir_.path(), "services", names);
        for (const auto& [kind, host] : kHosts) {
            receivers_[kind] =
                std::make_unique<test::LookupPage>("127.0.0.1", certDir_ / "services.pem", certDir_ / "services.key");
            receivers_[kind]->SetScript({PageReply::Address(OkReply(kind))});
            connectTo_ += (connectTo_.empty() ? "" : ",") + host + ":443:127.0.0.1:" +
                          std::to_string(receivers_[kind]->Port());
        }
        Hive hive(HivePath());
        hive.WriteValue(kSettingsKey, "PublicIPLookupURL", ValueType::REG_SZ, StringValueData(page_.Url()));
    }

    static std::string OkReply(const std::string& kind) {
        if (kind == "slack") return "ok";
        if (kind == "telegram") return R"({"ok":true,"result":{"message_id":1}})";
        if (kind == "pushover") return R"({"status":1,"request":"x"})";
        return "{}";
    }

    void SetSettings(const test::SettingList& settings) { test::StoreSettings(HivePath(), settings); }

    void SetAllTargets() {
        std::string lines;
        for (const auto& [kind, url] : kTargets) lines += url + "\n";
        SetSettings({{"NotifyURLs", lines}});
    }

    void Start() {
        test::Process::Options o = test::ConsoleServiceOptions(program(), dataDir_.path(), port_, 300ms);
        o.env["CORVANE_CA_BUNDLE"] = caFile_.string();
        o.env["CORVANE_HTTP_CONNECT_TO"] = connectTo_;
        service_ = std::make_unique<test::Process>(o);
        ASSERT_TRUE(test::WaitForPort(port_, kGenerous)) << test::ReadFile(dataDir_ / "stderr");
    }

    void Stop() {
        if (!service_) return;
        service_->Signal(SIGTERM);
        EXPECT_EQ(service_->Wait(kGenerous), 0) << test::ReadFile(dataDir_ / "stderr");
        service_.reset();
    }

    void TearDown() override { Stop(); }

    std::size_t LogLines() const {
        const std::string text = test::ReadFile(programDir_ / "corvane.log");
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }

    // Every text the service leaves for anyone to read.
    void ExpectNoSecretAnywhere() const {
        for (const auto& file : {dataDir_ / "events", dataDir_ / "stderr", programDir_ / "corvane.log",
                                 dataDir_ / "corvane.prom"}) {
            EXPECT_FALSE(HoldsSecret(test::ReadFile(file))) << file << ":\n" << test::ReadFile(file);
        }
    }

    struct Outcome {
        int exit = -1;
        std::string out, err;
    };
    Outcome Corvanectl(const std::vector<std::string>& args, const std::string& input = "") {
        const auto in = dataDir_ / "in", out = dataDir_ / "out", err = dataDir_ / "err";
        test::WriteFile(in, input);
        std::vector<std::string> command{(programDir_ / "corvanectl").string(), "--port", std::to_string(port_)};
        command.insert(command.end(), args.begin(), args.end());
        std::string line;
        for (const auto& word : command) line += "'" + word + "' ";
        line += "<'" + in.string() + "' >'" + out.string() + "' 2>'" + err.string() + "'";
        Outcome outcome;
        outcome.exit = test::RunCommand({"/bin/sh", "-c", line});
        outcome.out = test::ReadFile(out);
        outcome.err = test::ReadFile(err);
        return outcome;
    }

    std::filesystem::path program() const { return programDir_ / "CorvaneService"; }
    std::filesystem::path HivePath() const { return dataDir_ / "registry.db"; }

    test::TempDir certDir_;
    test::TempDir programDir_;
    test::TempDir dataDir_;
    std::filesystem::path caFile_;
    std::string connectTo_;
    std::map<std::string, std::unique_ptr<test::LookupPage>> receivers_;
    test::LookupPage page_;
    std::uint16_t port_ = test::FreeLoopbackPort();
    std::unique_ptr<test::Process> service_;
};

nlohmann::json Body(const PageRequest& request) {
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    EXPECT_FALSE(body.is_discarded()) << request.body;
    return body;
}

TEST_F(PushTargetsEndToEnd, AChangeReachesEveryServiceAsItExpectsAndTheMonitorHearsOfEveryCheck) {
    SetAllTargets();
    SetSettings({{"HealthCheckURL", "https://hc.example.test/ping/secret-uuid-1"},
                 {"MetricsFile", (dataDir_ / "corvane.prom").string()}});
    // One address, then the page fails: a good ping, then failure pings with the reasons.
    page_.SetScript({PageReply::Address("203.0.113.5"), PageReply::Status(503)});
    Start();
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            const auto pings = receivers_["monitor"]->Requests();
            return std::any_of(pings.begin(), pings.end(), [](const PageRequest& r) { return r.method == "POST"; });
        },
        kGenerous))
        << test::ReadFile(dataDir_ / "stderr");
    Stop();

    const std::string message = LookupComputerName() + ": the public IP address changed from  to 203.0.113.5 (local address " +
                                LookupLocalIPAddress() + ", ";
    std::map<std::string, std::vector<PageRequest>> got;
    for (const auto& [kind, receiver] : receivers_) got[kind] = receiver->Requests();
    for (const auto& [kind, requests] : got) {
        SCOPED_TRACE(kind);
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests[0].Header("Host"), kHosts.at(kind));
    }

    ASSERT_EQ(got["ntfy"].size(), 1u);
    const PageRequest& ntfy = got["ntfy"][0];
    EXPECT_EQ(ntfy.method, "POST");
    EXPECT_EQ(ntfy.path, "/backups");
    EXPECT_EQ(ntfy.Header("Authorization"), "Basic OnRrX3NlY3JldE50Znk=");
    EXPECT_EQ(ntfy.Header("Title"), "NAS");
    EXPECT_EQ(ntfy.Header("Priority"), "High");
    EXPECT_EQ(ntfy.Header("Tags"), "floppy_disk");
    EXPECT_EQ(ntfy.Header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_THAT(ntfy.body, ::testing::StartsWith(message));

    ASSERT_EQ(got["discord"].size(), 1u);
    EXPECT_EQ(got["discord"][0].path, "/api/webhooks/693853386302554172/Secret_discord_tok?wait=true");
    EXPECT_EQ(got["discord"][0].Header("Content-Type"), "application/json");
    const auto discord = Body(got["discord"][0]);
    ASSERT_EQ(discord["embeds"].size(), 1u);
    EXPECT_EQ(discord["embeds"][0]["title"], "NAS");
    EXPECT_THAT(discord["embeds"][0]["description"].get<std::string>(), ::testing::StartsWith(message));
    EXPECT_EQ(discord["embeds"][0]["color"], 5298687);

    ASSERT_EQ(got["slack"].size(), 1u);
    EXPECT_EQ(got["slack"][0].path, "/services/T0SECRET1A/B0SECRET2A/Secret3Secret3Secret3Sec");
    const auto slack = Body(got["slack"][0]);
    EXPECT_EQ(slack["text"], "Corvane Alert");
    EXPECT_THAT(slack["attachments"][0]["text"].get<std::string>(), ::testing::StartsWith(message));

    ASSERT_EQ(got["mattermost"].size(), 1u);
    EXPECT_EQ(got["mattermost"][0].path, "/hooks/secretMatterHook");
    const auto mattermost = Body(got["mattermost"][0]);
    EXPECT_THAT(mattermost["text"].get<std::string>(), ::testing::StartsWith("Corvane Alert\n" + message));
    EXPECT_EQ(mattermost["username"], "corvane");
    EXPECT_EQ(mattermost["channel"], "town-square");

    ASSERT_EQ(got["gotify"].size(), 1u);
    EXPECT_EQ(got["gotify"][0].path, "/sub/message?token=AsecretGotify1");
    const auto gotify = Body(got["gotify"][0]);
    EXPECT_EQ(gotify["title"], "Corvane Alert");
    EXPECT_EQ(gotify["priority"], 5);
    EXPECT_THAT(gotify["message"].get<std::string>(), ::testing::StartsWith(message));

    ASSERT_EQ(got["telegram"].size(), 2u);
    const std::string chats[] = {"@home_chan", "-1001234567890"};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(got["telegram"][i].path, "/bot123456:Secret-tg_tok/sendMessage");
        const auto telegram = Body(got["telegram"][i]);
        EXPECT_EQ(telegram["chat_id"], chats[i]);
        EXPECT_EQ(telegram["parse_mode"], "HTML");
        EXPECT_THAT(telegram["text"].get<std::string>(), ::testing::StartsWith("<b>Corvane Alert</b>\n"));
    }

    ASSERT_EQ(got["pushover"].size(), 1u);
    EXPECT_EQ(got["pushover"][0].path, "/1/messages.json");
    EXPECT_EQ(got["pushover"][0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_THAT(got["pushover"][0].body, ::testing::StartsWith("device=phone&message="));
    EXPECT_THAT(got["pushover"][0].body,
                ::testing::EndsWith("&title=Corvane+Alert&token=SecretAppToken1&user=SecretUserKey1"));

    ASSERT_EQ(got["generic"].size(), 1u);
    EXPECT_EQ(got["generic"][0].path, "/api/notify");
    EXPECT_EQ(got["generic"][0].Header("Authorization"), "Bearer secretGeneric");
    const auto generic = Body(got["generic"][0]);
    EXPECT_EQ(generic["title"], "Corvane Alert");
    EXPECT_THAT(generic["message"].get<std::string>(), ::testing::StartsWith(message));

    // The first check found the address; the later ones did not.
    const auto& pings = got["monitor"];
    EXPECT_EQ(pings[0].method, "GET");
    EXPECT_EQ(pings[0].path, "/ping/secret-uuid-1");
    const PageRequest& failed = pings.back();
    EXPECT_EQ(failed.method, "POST");
    EXPECT_EQ(failed.path, "/ping/secret-uuid-1/fail");
    EXPECT_THAT(failed.body, HasSubstr("HTTP status 503"));

    EXPECT_EQ(LogLines(), 1u);
    const std::string metrics = test::ReadFile(dataDir_ / "corvane.prom");
    for (const auto& [kind, url] : kTargets)
        EXPECT_THAT(metrics, HasSubstr("corvane_alerts_total{channel=\"" + kind + "\",result=\"sent\"} 1\n"));
    EXPECT_THAT(metrics, HasSubstr("corvane_healthcheck_failures_total 0\n"));
    EXPECT_THAT(test::ReadFile(dataDir_ / "events"), Not(HasSubstr("Push alert")));
    ExpectNoSecretAnywhere();
}

TEST_F(PushTargetsEndToEnd, FailingTargetsAreNamedByHostAloneAndStopNeitherTheOthersNorTheHistory) {
    SetAllTargets();
    // The monitor is an Uptime Kuma that has forgotten the push monitor.
    SetSettings({{"HealthCheckURL", "https://hc.example.test/api/push/secretKuma?status=up&msg=OK&ping="},
                 {"MetricsFile", (dataDir_ / "corvane.prom").string()}});
    receivers_["monitor"]->SetScript({PageReply::Status(404)});
    for (const char* kind : {"ntfy", "telegram", "pushover"}) receivers_[kind]->SetScript({PageReply::Status(500)});
    receivers_["slack"]->SetScript({PageReply::Address("invalid_token")});
    page_.SetScript({PageReply::Address("203.0.113.5")});
    Start();
    ASSERT_TRUE(test::WaitUntil([&] { return LogLines() >= 1 && receivers_["monitor"]->RequestCount() >= 3; },
                                kGenerous));
    Stop();

    for (const char* kind : {"discord", "mattermost", "gotify", "generic"}) EXPECT_EQ(receivers_[kind]->RequestCount(), 1u) << kind;
    EXPECT_EQ(receivers_["telegram"]->RequestCount(), 2u);  // the second chat is still tried
    const std::string events = test::ReadFile(dataDir_ / "events");
    for (const char* shown : {"ntfy://ntfy.example.test: HTTP status 500 from https://ntfy.example.test",
                              "telegram://telegram: HTTP status 500 from https://api.telegram.org",
                              "pushover://(user key): HTTP status 500 from https://api.pushover.net",
                              "slack://webhook: the reply is not \"ok\""}) {
        EXPECT_THAT(events, HasSubstr("CorvaneSvc\twarning\tPush alert could not be sent: " + std::string(shown)));
    }
    // Pings kept failing; one warning stands for all of them within the hour.
    const std::string warning = "Health check ping failed: HTTP status 404 from https://hc.example.test";
    EXPECT_THAT(events, HasSubstr(warning));
    EXPECT_EQ(events.find(warning), events.rfind(warning));
    const auto ping = receivers_["monitor"]->Requests()[0];
    EXPECT_EQ(ping.method, "GET");
    EXPECT_EQ(ping.path, "/api/push/secretKuma?ping=&status=up&msg=OK");

    const std::string metrics = test::ReadFile(dataDir_ / "corvane.prom");
    for (const char* kind : {"ntfy", "telegram", "pushover", "slack"})
        EXPECT_THAT(metrics, HasSubstr("corvane_alerts_total{channel=\"" + std::string(kind) + "\",result=\"failed\"} 1\n"));
    EXPECT_THAT(metrics, HasSubstr("corvane_alerts_total{channel=\"discord\",result=\"sent\"} 1\n"));
    EXPECT_THAT(metrics, ::testing::ContainsRegex("corvane_healthcheck_failures_total [1-9][0-9]*\n"));
    EXPECT_EQ(LogLines(), 1u);
    ExpectNoSecretAnywhere();
}

TEST_F(PushTargetsEndToEnd, WhenEveryTargetFailsNoTokenTurnsUpEither) {
    SetAllTargets();
    SetSettings({{"HealthCheckURL", "https://hc.example.test/ping/secret-uuid-2"},
                 {"MetricsFile", (dataDir_ / "corvane.prom").string()}});
    for (auto& [kind, receiver] : receivers_) receiver->SetScript({PageReply::Close()});
    page_.SetScript({PageReply::Address("203.0.113.5")});
    Start();
    ASSERT_TRUE(test::WaitUntil([&] { return LogLines() >= 1 && receivers_["monitor"]->RequestCount() >= 2; },
                                kGenerous));
    Stop();
    const std::string events = test::ReadFile(dataDir_ / "events");
    EXPECT_EQ(static_cast<std::size_t>(std::count(events.begin(), events.end(), '\n')) >= kTargets.size(), true)
        << events;
    ExpectNoSecretAnywhere();
}

TEST_F(PushTargetsEndToEnd, CorvanectlManagesTargetsAndTheMonitorWithoutEverShowingAToken) {
    page_.SetScript({PageReply::Address("203.0.113.5")});
    Start();
    std::vector<Outcome> outcomes;
    auto run = [&](const std::vector<std::string>& args, const std::string& input = "") {
        outcomes.push_back(Corvanectl(args, input));
        return outcomes.back();
    };

    Outcome o = run({"notify", "list"});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(o.out, "No push targets.\n");
    for (const char* kind : {"ntfy", "discord", "pushover"}) {
        o = run({"notify", "add"}, kTargets.at(kind) + "\n");
        EXPECT_EQ(o.exit, 0) << o.err;
    }
    EXPECT_EQ(o.out, "Added target 3.\n");
    const struct {
        std::string input, error;
    } refused[] = {
        {"discord://secretToken@notanumber\n", "The push target is refused: discord needs the web hook's number after the @."},
        {"https://ntfy.sh/secretTopic\n", "The push target is refused: the scheme is not one of"},
        {"ntfy://ntfy.sh/<your topic>\n", "The push target is refused: it holds a blank or a control character"},
        {"\n", "The push target is refused: it is empty."},
    };
    for (const auto& r : refused) {
        o = run({"notify", "add"}, r.input);
        EXPECT_EQ(o.exit, 6);
        EXPECT_THAT(o.err, HasSubstr("corvanectl: " + r.error)) << o.err;
    }
    o = run({"notify", "list"});
    EXPECT_EQ(o.out, "#  TARGET\n1  ntfy://ntfy.example.test\n2  discord://693853386302554172\n3  pushover://(user key)\n");

    o = run({"notify", "test", "2"});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_THAT(o.out, HasSubstr("Target 2: discord://693853386302554172\nSending POST to https://discord.com\n"));
    EXPECT_THAT(o.out, ::testing::EndsWith("The test push was sent.\n"));
    EXPECT_EQ(receivers_["discord"]->RequestCount(), 1u);
    {
        // A test says so in its title and its first line, and claims no change.
        const auto embed = nlohmann::json::parse(receivers_["discord"]->Requests()[0].body)["embeds"][0];
        EXPECT_EQ(embed["title"], "NAS");  // the URL's own title wins
        EXPECT_THAT(embed["description"].get<std::string>(), ::testing::StartsWith("TEST: "));
        EXPECT_THAT(embed["description"].get<std::string>(), Not(HasSubstr("changed")));
    }
    receivers_["ntfy"]->SetScript({PageReply::Status(403)});
    o = run({"notify", "test"});
    EXPECT_EQ(o.exit, 1);
    EXPECT_THAT(o.err, HasSubstr("corvanectl: ntfy://ntfy.example.test: HTTP status 403 from https://ntfy.example.test"));
    EXPECT_EQ(receivers_["pushover"]->RequestCount(), 1u);  // the others are still tried
    o = run({"notify", "remove", "1"});
    EXPECT_EQ(o.exit, 0) << o.err;
    o = run({"notify", "remove", "7"});
    EXPECT_EQ(o.exit, 6);
    EXPECT_THAT(o.err, HasSubstr("There is no push target 7: the targets are 1 to 2."));
    o = run({"notify", "list"});
    EXPECT_EQ(o.out, "#  TARGET\n1  discord://693853386302554172\n2  pushover://(user key)\n");

    o = run({"health", "test"});
    EXPECT_EQ(o.exit, 1);
    EXPECT_THAT(o.err, HasSubstr("No health check address is set."));
    o = run({"health", "set"}, "ftp://hc.example.test/secret\n");
    EXPECT_EQ(o.exit, 6);
    EXPECT_THAT(o.err, HasSubstr("The health check address is refused: it does not start with http:// or https://."));
    o = run({"health", "set"}, "https://hc.example.test/ping/secret-uuid-3\n");
    EXPECT_EQ(o.exit, 0) << o.err;
    const std::size_t before = receivers_["monitor"]->RequestCount();
    o = run({"health", "test"});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_GT(receivers_["monitor"]->RequestCount(), before);
    o = run({"health", "clear"});
    EXPECT_EQ(o.exit, 0) << o.err;
    o = run({"health", "test"});
    EXPECT_EQ(o.exit, 1);

    for (const auto& outcome : outcomes) {
        EXPECT_FALSE(HoldsSecret(outcome.out)) << outcome.out;
        EXPECT_FALSE(HoldsSecret(outcome.err)) << outcome.err;
    }
    Stop();
    ExpectNoSecretAnywhere();
}

TEST_F(PushTargetsEndToEnd, AnOlderServiceIsSaidNotToSupportTheCommands) {
    test::FakeControlServer older;
    port_ = older.port();
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"notify", "list"}, {"notify", "add"}, {"notify", "remove", "1"}, {"notify", "test"}, {"health", "set"},
             {"health", "test"}}) {
        const Outcome o = Corvanectl(args, "ntfy://ntfy.sh/a\n");
        EXPECT_EQ(o.exit, 7) << args[0] << " " << args[1];
        EXPECT_THAT(o.err, HasSubstr("the service does not support push targets and health pings"));
    }
}

}  // namespace
}  // namespace corvane
