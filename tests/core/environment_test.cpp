/*
 * Checks the settings that are read from environment variables, and the paths derived from the
 * running program. Each case sets or clears its variables through ScopedEnv, calls the env
 * function and compares the result. The variables differ in how they treat bad input: a bad
 * control port throws, while a bad interval or wait quietly gives way to its default.
 */
#include "core/environment.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "core/errors.h"
#include "core/program_paths.h"

namespace corvane {
namespace {

using test::ScopedEnv;


struct PortCase {
    // A null pointer stands for a variable that is not set, which is a different case from one set
    // to an empty string.
    const char* value;
    std::optional<std::uint16_t> port;  // nullopt: refused with a text naming the variable and the value
    // GoogleTest finds this by argument-dependent lookup and uses it to show the parameter; a null
    // value needs its own text because streaming a null char pointer is undefined.
    friend void PrintTo(const PortCase& c, std::ostream* os) { *os << (c.value ? c.value : "<unset>"); }
};

class ControlPortTest : public ::testing::TestWithParam<PortCase> {};

TEST_P(ControlPortTest, UsesAValidOverrideAndRefusesAnInvalidOne) {
    ScopedEnv env("CORVANE_CONTROL_PORT", GetParam().value);
    // Valid cases leave here, so the code below runs for refused values and GetParam().value is
    // not null there.
    if (GetParam().port) {
        EXPECT_EQ(env::ControlPort(), *GetParam().port);
        return;
    }
    try {
        env::ControlPort();
        FAIL() << "an invalid port was taken";
    } catch (const CorvaneError& e) {
        EXPECT_EQ(std::string(e.what()), std::string("CORVANE_CONTROL_PORT is \"") + GetParam().value +
                                             "\"; it must be a port number from 1 to 65535");
    }
}

// Unset and empty both give 9522. The accepted bounds 1 and 65535 stand beside 0 and 65536, their
// refused neighbours. "-5" and " 80" matter because strtoul-style parsing takes a sign and leading
// blanks, and "80x" because it stops at the first letter without an error.
INSTANTIATE_TEST_SUITE_P(Values, ControlPortTest,
                         ::testing::Values(PortCase{nullptr, 9522}, PortCase{"", 9522},
                                           PortCase{"12345", 12345}, PortCase{"1", 1}, PortCase{"65535", 65535},
                                           PortCase{"0", std::nullopt}, PortCase{"65536", std::nullopt},
                                           PortCase{"70000", std::nullopt}, PortCase{"abc", std::nullopt},
                                           PortCase{"80x", std::nullopt}, PortCase{"-5", std::nullopt},
                                           PortCase{" 80", std::nullopt}));

// The variables are cleared first, so values in the environment of the test run can't hide the
// defaults.
TEST(Environment, DefaultsOfARealInstallation) {
    ScopedEnv a("CORVANE_REGISTRY", nullptr), b("CORVANE_EVENT_LOG", nullptr),
        c("CORVANE_CHECK_INTERVAL_MS", nullptr), d("CORVANE_SYSTEMD_DIR", nullptr),
        e("CORVANE_CA_BUNDLE", nullptr);
    EXPECT_EQ(env::RegistryPath(), "/var/lib/corvane/registry.db");
    EXPECT_FALSE(env::EventLogFile());
    // 1,800,000 ms is 30 minutes.
    EXPECT_EQ(env::CheckInterval(), std::chrono::milliseconds(1800000));
    EXPECT_EQ(env::SystemdDir(), "/etc/systemd/system");
    EXPECT_FALSE(env::CaBundle());
}

TEST(Environment, OverridesAreTaken) {
    ScopedEnv a("CORVANE_REGISTRY", "/tmp/x/hive.db"), b("CORVANE_EVENT_LOG", "/tmp/events"),
        c("CORVANE_CHECK_INTERVAL_MS", "250"), d("CORVANE_SYSTEMD_DIR", "/tmp/units"),
        e("CORVANE_CA_BUNDLE", "/tmp/ca.pem");
    EXPECT_EQ(env::RegistryPath(), "/tmp/x/hive.db");
    EXPECT_EQ(env::EventLogFile(), std::filesystem::path("/tmp/events"));
    EXPECT_EQ(env::CheckInterval(), std::chrono::milliseconds(250));
    EXPECT_EQ(env::SystemdDir(), "/tmp/units");
    EXPECT_EQ(env::CaBundle(), std::filesystem::path("/tmp/ca.pem"));
}

TEST(Environment, BadIntervalFallsBackToTheDefault) {
    // The last value would fit a 64-bit count of milliseconds, yet it is too large to be accepted;
    // zero is turned down as well.
    for (const char* bad : {"0", "soon", "10s", "99999999999999"}) {
        ScopedEnv a("CORVANE_CHECK_INTERVAL_MS", bad);
        EXPECT_EQ(env::CheckInterval(), std::chrono::milliseconds(1800000)) << bad;
    }
}

TEST(Environment, DesktopWaitsTakeAWholeNumberElseTheirDefault) {
    using std::chrono::milliseconds;
    struct Case {
        const char* value;
        milliseconds trayWait, statusPoll;
    };
    // No wait at all is a sensible tray wait, but polling without a pause is not.
    for (const Case& c : {Case{nullptr, milliseconds(30000), milliseconds(60000)},
                          Case{"1500", milliseconds(1500), milliseconds(1500)},
                          Case{"0", milliseconds(0), milliseconds(60000)},
                          Case{"2s", milliseconds(30000), milliseconds(60000)},
                          Case{"-1", milliseconds(30000), milliseconds(60000)}}) {
        // Both variables get the same text, so "0" shows the difference: the tray wait becomes 0
        // ms while the poll stays at 60,000 ms.
        ScopedEnv a("CORVANE_TRAY_WAIT_MS", c.value), b("CORVANE_STATUS_POLL_MS", c.value);
        EXPECT_EQ(env::TrayWait(), c.trayWait) << (c.value ? c.value : "<unset>");
        EXPECT_EQ(env::StatusPollInterval(), c.statusPoll) << (c.value ? c.value : "<unset>");
    }
}

TEST(ProgramPaths, PointAtTheRunningProgram) {
    auto program = ProgramPath();
    ASSERT_FALSE(program.empty());
    // equivalent compares the file itself and not the spelling of the path, so a path through a
    // symbolic link also matches.
    EXPECT_TRUE(std::filesystem::equivalent(program, "/proc/self/exe"));
    EXPECT_EQ(ProgramDirectory(), program.parent_path());
    EXPECT_EQ(ExecutableFileName(), program.filename().string());
    EXPECT_EQ(LogFilePath(), program.parent_path() / "corvane.log");
    // The override replaces the whole path, file name included, and not just the directory.
    ScopedEnv elsewhere("CORVANE_HISTORY_LOG", "/var/lib/corvane/corvane.log");
    EXPECT_EQ(LogFilePath(), "/var/lib/corvane/corvane.log");
}

}  // namespace
}  // namespace corvane
