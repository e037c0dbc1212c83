#include "platform/process_control.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>

#include "core/program_paths.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(ProcessProgramFile, NamesAProcessByItsProgramFileOnly) {
    EXPECT_EQ(ProcessProgramFile("/proc/self"), ProgramPath());
    EXPECT_EQ(ProcessProgramFile("/proc/does-not-exist"), fs::path());
}

// The wanted file and every look-alike live in the test's own fresh folder, so no process on
// this machine other than the test's own can match.
TEST(TerminateProcessesByName, EndsOnlyCopiesOfThatFileComparedByFullPath) {
    test::TempDir dir;
    fs::create_directory(dir / "inst");
    fs::create_directory(dir / "other");
    auto start = [&](const fs::path& file) {
        if (!fs::exists(file)) fs::copy_file("/bin/sleep", file);
        test::Process::Options o;
        o.args = {file.string(), "300"};
        return std::make_unique<test::Process>(o);
    };
    auto running = [](const std::unique_ptr<test::Process>& p, const fs::path& file) {
        return test::WaitUntil(
            [&] { return ProcessProgramFile("/proc/" + std::to_string(p->pid())) == file; }, 10s);
    };
    const fs::path wanted = dir / "inst" / "Corvane";
    auto first = start(wanted);
    auto second = start(wanted);
    auto otherFolder = start(dir / "other" / "Corvane");
    auto otherCase = start(dir / "inst" / "corvane");
    auto longer = start(dir / "inst" / "Corvane2");
    // Started through a symbolic link, the kernel still names the file itself.
    fs::create_symlink(wanted, dir / "other" / "link");
    auto viaLink = start(dir / "other" / "link");
    ASSERT_TRUE(running(first, wanted));
    ASSERT_TRUE(running(second, wanted));
    ASSERT_TRUE(running(viaLink, wanted));
    ASSERT_TRUE(running(otherCase, dir / "inst" / "corvane"));
    // Replaced by an upgrade after the start: still a copy of this installation.
    fs::remove(wanted);
    fs::copy_file("/bin/sleep", wanted);

    EXPECT_TRUE(TerminateProcessesByName(wanted));
    EXPECT_EQ(first->Wait(10s), 128 + SIGTERM);
    EXPECT_EQ(second->Wait(10s), 128 + SIGTERM);
    EXPECT_EQ(viaLink->Wait(10s), 128 + SIGTERM);
    EXPECT_TRUE(otherFolder->Running());
    EXPECT_TRUE(otherCase->Running());
    EXPECT_TRUE(longer->Running());

    EXPECT_FALSE(TerminateProcessesByName(wanted));  // nothing left of that file
    EXPECT_FALSE(TerminateProcessesByName(fs::path()));
}

}  // namespace
}  // namespace corvane
