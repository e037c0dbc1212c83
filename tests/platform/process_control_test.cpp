#include "platform/process_control.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "common/program_paths.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

TEST(ExecutableNameMatches, LastComponentOrWholeNameWithoutRegardToAsciiCase) {
    struct Case {
        const char* executable;
        const char* wanted;
        bool match;
    } cases[] = {
        {"/opt/corvane/Corvane", "Corvane", true},
        {"/home/u/CORVANE", "Corvane", true},
        {"/tmp/x/corvane", "Corvane", true},
        {"Corvane", "corvane", true},
        {"C:\\Program Files\\Corvane\\CORVANE", "Corvane", true},
        {"D:Corvane", "Corvane", true},
        {"/opt/corvane/Corvane2", "Corvane", false},
        {"/opt/corvane/Corvane.exe", "Corvane", false},
        {"/opt/corvane/CorvaneService", "Corvane", false},
        {"/opt/Corvane/", "Corvane", false},
        {"/opt/corvane/x", "/OPT/CORVANE/X", true},
        {"/opt/\xC3\xA9", "/OPT/\xC3\x89", false},  // only a to z are folded
        {"", "Corvane", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExecutableNameMatches(c.executable, c.wanted), c.match) << c.executable << " vs " << c.wanted;
    }
}

TEST(ProcessExecutableName, NamesThisProcessByItsProgramFile) {
    EXPECT_EQ(ProcessExecutableName("/proc/self"), ProgramPath().string());
    EXPECT_EQ(ProcessExecutableName("/proc/does-not-exist"), "");
}

TEST(TerminateProcessesByName, EndsEveryCaseVariantAndNothingElse) {
    // A name no other program on this machine uses, so parallel tests are never hit.
    std::random_device random;
    const std::string base = "cvterm" + std::to_string(random() % 1000000);
    std::string upper = base;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    test::TempDir dir;
    auto copy = [&](const std::string& name) {
        std::filesystem::copy_file("/bin/sleep", dir / name);
        std::filesystem::permissions(dir / name, std::filesystem::perms::owner_all);
        test::Process::Options o;
        o.args = {(dir / name).string(), "300"};
        return std::make_unique<test::Process>(o);
    };
    auto lower = copy(base);
    auto shouting = copy(upper);
    auto longer = copy(base + "x");
    auto prefix = copy(base.substr(0, base.size() - 1));
    ASSERT_TRUE(test::WaitUntil(
        [&] { return ProcessExecutableName("/proc/" + std::to_string(shouting->pid())) == (dir / upper).string(); },
        10s));

    std::string mixed = base;
    mixed[0] = 'C';
    EXPECT_TRUE(TerminateProcessesByName(mixed));
    EXPECT_EQ(lower->Wait(10s), 128 + SIGTERM);
    EXPECT_EQ(shouting->Wait(10s), 128 + SIGTERM);
    EXPECT_TRUE(longer->Running());
    EXPECT_TRUE(prefix->Running());

    EXPECT_FALSE(TerminateProcessesByName(mixed));  // nothing left by that name
}

}  // namespace
}  // namespace corvane
