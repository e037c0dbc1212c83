#include "service/network_helper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "alerts/mail.h"
#include "platform/data_protection.h"
#include "platform/registry.h"
#include "service/helper_mail.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr auto kGenerous = 30s;

class NetworkHelperTest : public ::testing::Test {
protected:
    helper::ProbeResult Try(const std::string& action, const std::filesystem::path& path = {}) {
        const helper::Message reply = helper_.Exchange(helper::Encode(helper::Probe{action, path.string()}), kGenerous);
        if (reply.kind == helper::MessageKind::Failed) ADD_FAILURE() << helper::DecodeFailed(reply).message;
        return helper::DecodeProbeResult(reply);
    }
    std::string Events() const { return test::ReadFile(dir_ / "events"); }

    test::TempDir dir_;
    test::ScopedEnv probes_{helper::kTestProbesVariable, "1"};
    test::ScopedEnv events_{"CORVANE_EVENT_LOG", (dir_ / "events").c_str()};
    NetworkHelper helper_;
};

struct ForbiddenCase {
    const char* name;
    const char* action;
    const char* target;  // in the test's folder, or an absolute path
};

class ForbiddenInTheHelper : public NetworkHelperTest, public ::testing::WithParamInterface<ForbiddenCase> {};

// The hive and the key are real ones of the test's own; each attempt is refused with an error
// the helper answers, and the same helper goes on to answer the next request.
TEST_P(ForbiddenInTheHelper, IsRefusedAndTheHelperGoesOn) {
    const auto hivePath = dir_ / "registry.db";
    {
        Hive hive(hivePath);
        DataProtector protector(MachineKeyPathFor(hivePath));
        protector.Protect("secret");
    }
    ASSERT_TRUE(std::filesystem::exists(MachineKeyPathFor(hivePath)));
    const std::string target = GetParam().target;
    const std::filesystem::path path = target == "hive"   ? hivePath
                                       : target == "key"  ? MachineKeyPathFor(hivePath)
                                       : target[0] == '/' ? std::filesystem::path(target)
                                                          : dir_ / target;
    const bool existed = std::filesystem::exists(path);
    const std::string before = existed ? test::ReadFile(path) : std::string();
    const helper::ProbeResult result = Try(GetParam().action, path);
    EXPECT_TRUE(result.refused) << result.detail;
    EXPECT_EQ(std::filesystem::exists(path), existed);
    if (existed) {
        EXPECT_EQ(test::ReadFile(path), before);
    }
    // What it may read still works in the same helper.
    EXPECT_FALSE(Try("read", "/etc/hosts").refused);
    EXPECT_EQ(Events(), "");
}

INSTANTIATE_TEST_SUITE_P(Attempts, ForbiddenInTheHelper,
                         ::testing::Values(ForbiddenCase{"ReadTheHive", "read", "hive"},
                                           ForbiddenCase{"ReadTheMachineKey", "read", "key"},
                                           ForbiddenCase{"CreateAFile", "create", "written.txt"},
                                           ForbiddenCase{"OverwriteTheHive", "create", "hive"},
                                           ForbiddenCase{"ReadAnotherFile", "read", "/etc/passwd"},
                                           ForbiddenCase{"Exec", "exec", "/bin/true"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DeathCase {
    const char* name;
    const char* action;
    std::chrono::milliseconds timeout;
    const char* why;  // in the error entry
};

class HelperDeath : public NetworkHelperTest, public ::testing::WithParamInterface<DeathCase> {};

// A helper that dies or hangs costs its request only: one error entry naming the request kind,
// and the next request gets a fresh helper.
TEST_P(HelperDeath, FailsThatRequestAloneAndTheNextGetsAFreshHelper) {
    const DeathCase& tc = GetParam();
    try {
        helper_.Exchange(helper::Encode(helper::Probe{tc.action, ""}), tc.timeout);
        FAIL() << "the request did not fail";
    } catch (const NetworkHelperFailure& e) {
        EXPECT_THAT(e.what(), HasSubstr(tc.why));
    }
    EXPECT_EQ(helper_.Running(), 0);
    const std::string events = Events();
    EXPECT_EQ(events, "CorvaneSvc\terror\tThe network helper failed during a sandbox probe: " + std::string(tc.why) + "\n");
    EXPECT_FALSE(Try("read", "/etc/hosts").refused);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, HelperDeath,
    ::testing::Values(DeathCase{"Aborts", "abort", kGenerous, "it was ended by signal 6 (Aborted)"},
                      DeathCase{"CallsOutsideTheAllowList", "unlisted", kGenerous,
                                "it was ended by signal 31 (Bad system call)"},
                      DeathCase{"Hangs", "hang", 300ms, "no answer within 300 ms; it was ended by signal 9 (Killed)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Ending cleanly matters in the sanitizer build too: the leak check at exit runs in the sandbox.
TEST_F(NetworkHelperTest, EndsWhenIdleAndStartsAfreshForTheNextRequest) {
    EXPECT_FALSE(Try("read", "/etc/hosts").refused);
    EXPECT_EQ(helper_.Running(), 0);
    EXPECT_EQ(helper_.LastEnd(), "it exited with status 0");
    EXPECT_FALSE(Try("read", "/etc/hosts").refused);
}

TEST_F(NetworkHelperTest, ProbesNeedTheVariableInTheHelperToo) {
    // The variable set here alone (the helper started without it) is not enough.
    test::ScopedEnv off(helper::kTestProbesVariable, nullptr);
    const helper::Message reply = helper_.Exchange(helper::Encode(helper::Probe{"abort", ""}), kGenerous);
    ASSERT_EQ(reply.kind, helper::MessageKind::Failed);
    EXPECT_EQ(helper::DecodeFailed(reply).message, "Test probes are not enabled.");
}

TEST_F(NetworkHelperTest, AMissingProgramIsTheRequestsFailure) {
    NetworkHelper missing(dir_ / "no-such-helper");
    EXPECT_THROW(missing.Exchange(helper::Encode(helper::Probe{"read", "/etc/hosts"}), kGenerous),
                 NetworkHelperFailure);
    EXPECT_THAT(Events(), HasSubstr("error\tThe network helper failed during a sandbox probe: The network helper"));
}

TEST_F(NetworkHelperTest, AStopEndsTheHelperWithoutAnErrorEntry) {
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(helper_.Exchange(helper::Encode(helper::Probe{"hang", ""}), kGenerous, stop.get_token()),
                 NetworkHelperStopped);
    EXPECT_EQ(helper_.Running(), 0);
    EXPECT_EQ(Events(), "");
}

// A mail whose helper crashed is a failed send whose reason names the request kind; the password
// it carried is in neither the reason nor the error entry.
TEST_F(NetworkHelperTest, ACrashedMailSendIsAFailedSendWithoutItsSecrets) {
    MailMan mailMan;
    mailMan.SetTransport(HelperMailTransport(helper_));
    mailMan.SetSmtpHost(std::string(helper::kAbortProbeHost));
    mailMan.SetSmtpUsername("owner");
    mailMan.SetSmtpPassword("Pa55-in-the-request");
    Email email;
    email.SetFrom("owner@x.test");
    email.AddTo("", "owner@x.test");
    EXPECT_EQ(mailMan.SendEmail(email), 0);
    EXPECT_EQ(mailMan.LastFailureReason(),
              "The network helper failed during a mail send: it was ended by signal 6 (Aborted)");
    EXPECT_THAT(Events(), Not(HasSubstr("Pa55")));
    EXPECT_THAT(Events(), HasSubstr("error\tThe network helper failed during a mail send"));
}

// Host names are looked up inside the sandbox (the name-service files are readable): a closed
// port on "localhost" fails at the connection, not at the lookup, and the helper is not killed.
TEST_F(NetworkHelperTest, LooksUpHostNamesInsideTheSandbox) {
    helper::SendMail mail;
    mail.host = "localhost";
    mail.port = test::FreeLoopbackPort();
    mail.from = "owner@x.test";
    mail.recipients = {{"", "owner@x.test"}};
    const helper::Message reply = helper_.Exchange(helper::Encode(mail), kGenerous);
    ASSERT_EQ(reply.kind, helper::MessageKind::MailSent);
    const helper::MailSent sent = helper::DecodeMailSent(reply);
    EXPECT_FALSE(sent.sent);
    EXPECT_THAT(sent.failure, HasSubstr("connect"));
    EXPECT_THAT(sent.failure, Not(HasSubstr("resolve")));
    EXPECT_EQ(Events(), "");
}

}  // namespace
}  // namespace corvane
