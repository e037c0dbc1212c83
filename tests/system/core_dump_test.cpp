// A crash of the service leaves no core file, even where the limit allows one: the memory it
// would hold has the decrypted mail password in it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.h"
#include "protocol/control_client.h"
#include "support/stored_settings.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

constexpr auto kGenerous = 60s;

// The core files in a folder (the machine's pattern may add the process id).
std::vector<std::filesystem::path> CoreFiles(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().filename().string().rfind("core", 0) == 0) found.push_back(entry.path());
    }
    return found;
}

// program with its arguments under `ulimit -c unlimited`, in its own working folder.
test::Process::Options Unlimited(const std::filesystem::path& workDir, const std::vector<std::string>& command) {
    std::vector<std::string> args = {"/bin/sh", "-c", "ulimit -c unlimited && exec \"$@\"", "sh"};
    args.insert(args.end(), command.begin(), command.end());
    return {.args = args, .stdoutFile = workDir / "out", .stderrFile = workDir / "err", .workDir = workDir};
}

TEST(CoreDumpSystemTest, CrashedServiceLeavesNoCore) {
#ifdef CORVANE_SANITIZED
    GTEST_SKIP() << "the sanitizers take the crash signals themselves; the normal build tests this";
#endif
    // Where this machine writes no core files at all (a pipe to a handler, a folder elsewhere),
    // a missing one would prove nothing: an ordinary program shows what happens.
    {
        test::TempDir control;
        test::Process sleeper(Unlimited(control.path(), {"/bin/sleep", "60"}));
        ASSERT_TRUE(test::WaitUntil([&] { return test::ReadFile("/proc/" + std::to_string(sleeper.pid()) + "/comm") == "sleep\n"; },
                                    kGenerous));
        sleeper.Signal(SIGSEGV);
        ASSERT_TRUE(sleeper.Wait(kGenerous));
        if (CoreFiles(control.path()).empty()) GTEST_SKIP() << "this machine writes no core files into the folder";
    }

    for (const int crash : {SIGSEGV, SIGABRT}) {
        SCOPED_TRACE(strsignal(crash));
        test::TempDir dir;
        const std::uint16_t port = test::FreeLoopbackPort();
        test::StoreSettings(dir / "registry.db",
                            {{"PublicIPLookupURL", "http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) + "/getIP3.php"},
                             {"SMTPPassword", "core-dump-secret-1234"}});
        test::Process::Options options =
            test::ConsoleServiceOptions(test::BinDir() / "CorvaneService", dir.path(), port, 24h);
        test::Process::Options unlimited = Unlimited(dir.path(), options.args);
        options.args = unlimited.args;
        options.workDir = dir.path();
        test::Process service(options);
        // Loaded: the password is in its memory, decrypted, as GetSettings shows.
        ASSERT_TRUE(test::WaitUntil(
            [&] {
                try {
                    ControlClientOptions client(port);
                    client.timeout = 30s;
                    const StringList settings = ControlClient(client).GetSettings();
                    return settings.size() == 22 && settings[14] == "core-dump-secret-1234";
                } catch (const ControlError&) {
                    return false;
                }
            },
            kGenerous))
            << test::ReadFile(dir / "stderr");
        service.Signal(crash);
        EXPECT_EQ(service.Wait(kGenerous), std::optional<int>(128 + crash));
        EXPECT_TRUE(CoreFiles(dir.path()).empty()) << "a core file was written";
    }
}

}  // namespace
}  // namespace corvane
