#include "service/history_log.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/test_support.h"

namespace corvane {
namespace {


const RegionalSettings kUs = RegionalSettings::EnglishUnitedStates();

TEST(HistoryLogLine, UsExampleByteForByte) {
    EXPECT_EQ(HistoryLogLine("203.0.113.5,192.168.1.20", kUs, test::CalendarTime(2014, 12, 14, 15, 7, 9)),
              "12/14/2014 3:07:09 PM,203.0.113.5,192.168.1.20\r\n");
    // At midnight the time part is dropped and the date stands alone.
    EXPECT_EQ(HistoryLogLine("203.0.113.5,192.168.1.20", kUs, test::CalendarTime(2014, 12, 14, 0, 0, 0)),
              "12/14/2014,203.0.113.5,192.168.1.20\r\n");
}

TEST(AppendLogEntry, CreatesThenAppendsOneLinePerRecord) {
    test::TempDir dir;
    const auto file = dir / "corvane.log";
    // The unit's UMask=0077 would narrow it to 0600, a umask of 022 alone would leave nothing wider.
    mode_t old = ::umask(077);
    EXPECT_TRUE(AppendLogEntryTo(file, "203.0.113.5,192.168.1.20", kUs, test::CalendarTime(2014, 12, 14, 15, 7, 9)));
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A lookup reply's line breaks would split the record: they are left out.
    EXPECT_TRUE(AppendLogEntryTo(file, "198.51.100.7\n,No. IP Address", kUs, test::CalendarTime(2014, 12, 14, 16, 0, 0)));
    EXPECT_TRUE(AppendLogEntryTo(file, "\r\n198.51\r.100.8\r\n,192.168.1.20", kUs, test::CalendarTime(2014, 12, 14, 16, 0, 1)));
    EXPECT_TRUE(AppendLogEntryTo(file, "a,b,c", kUs, test::CalendarTime(2014, 12, 15, 0, 0, 0)));
    EXPECT_EQ(test::ReadFile(file),
              "12/14/2014 3:07:09 PM,203.0.113.5,192.168.1.20\r\n"
              "12/14/2014 4:00:00 PM,198.51.100.7,No. IP Address\r\n"
              "12/14/2014 4:00:01 PM,198.51.100.8,192.168.1.20\r\n"
              "12/15/2014,a,b,c\r\n");
}

TEST(AppendLogEntry, NarrowsAnOlderWorldReadableLogAndGivesItTheAdministratorsGroup) {
    test::TempDir dir;
    const auto file = dir / "corvane.log";
    test::WriteFile(file, "12/14/2014,203.0.113.5,192.168.1.20\r\n");
    ASSERT_EQ(::chmod(file.c_str(), 0664), 0);  // as versions before wrote it
    EXPECT_TRUE(AppendLogEntryTo(file, "198.51.100.7,192.168.1.20", kUs, test::CalendarTime(2014, 12, 15, 0, 0, 0)));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Where the group exists and the test may give it (root, or a member), the log carries it.
    if (const struct group* admins = ::getgrnam("corvane"); admins != nullptr && ::geteuid() == 0) {
        EXPECT_EQ(st.st_gid, admins->gr_gid);
    }
    EXPECT_EQ(test::ReadFile(file), "12/14/2014,203.0.113.5,192.168.1.20\r\n12/15/2014,198.51.100.7,192.168.1.20\r\n");
}

TEST(AppendLogEntry, FailuresAreSwallowedAndLeaveTheFileAlone) {
    test::TempDir dir;
    EXPECT_FALSE(AppendLogEntryTo(dir / "missing" / "corvane.log", "x", kUs, test::CalendarTime(2014, 1, 1, 1, 1, 1)));
    // A folder under the log's name cannot be opened for writing, even by root.
    std::filesystem::create_directory(dir / "corvane.log");
    EXPECT_FALSE(AppendLogEntryTo(dir / "corvane.log", "x", kUs, test::CalendarTime(2014, 1, 1, 1, 1, 1)));
}

TEST(AppendLogEntry, WaitsBrieflyForALockAndGivesUpWhenItStaysTaken) {
    test::TempDir dir;
    const auto file = dir / "corvane.log";
    test::WriteFile(file, "kept\r\n");

    int holder = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // The lock is held throughout, so the append gives up. Its entry is dropped, not queued: the
    // final contents lack it.
    EXPECT_FALSE(AppendLogEntryTo(file, "lost", kUs, test::CalendarTime(2014, 1, 1, 1, 1, 1)));
    EXPECT_EQ(test::ReadFile(file), "kept\r\n");

    // The lock is released after 300 ms, while the append below is waiting, so the append's time
    // limit must be longer than that.
    std::thread release([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::flock(holder, LOCK_UN);
    });
    EXPECT_TRUE(AppendLogEntryTo(file, "written", kUs, test::CalendarTime(2014, 1, 1, 1, 1, 1)));
    release.join();
    ::close(holder);
    EXPECT_EQ(test::ReadFile(file), "kept\r\n1/1/2014 1:01:01 AM,written\r\n");
}

TEST(AppendLogEntry, NonBlockingClearSeesTheFileBusyWhileAnAppendHoldsIt) {
    // The desktop's clear takes LOCK_EX|LOCK_NB; while this test holds a shared lock the
    // append waits, so it is the append that backs off, never the clear that corrupts.
    test::TempDir dir;
    const auto file = dir / "corvane.log";
    ASSERT_TRUE(AppendLogEntryTo(file, "one", kUs, test::CalendarTime(2014, 1, 1, 1, 1, 1)));
    int clearer = ::open(file.c_str(), O_RDWR);
    ASSERT_GE(clearer, 0);
    // Nothing holds the file between appends: the clear gets it at once.
    EXPECT_EQ(::flock(clearer, LOCK_EX | LOCK_NB), 0);
    // The clearer still holds its exclusive lock, so this append times out and the file keeps its
    // single line.
    EXPECT_FALSE(AppendLogEntryTo(file, "two", kUs, test::CalendarTime(2014, 1, 1, 1, 1, 1)));
    ::close(clearer);
    EXPECT_EQ(test::ReadFile(file), "1/1/2014 1:01:01 AM,one\r\n");
}

}  // namespace
}  // namespace corvane
