/*
 * Checks how the history log is cut into rows, read from disk together with its rotated copies,
 * sent as a reply and deleted. The text tests work on strings alone; the others build files in a
 * temporary folder. Reader, deleter and appending service meet at an flock on the log file, which
 * ServiceAppend takes in the service's place. RotatedHistory supplies five records, d1 to d5,
 * numbered from oldest to newest across the copies and the log.
 */
#include "core/history_log_reader.h"
#include "core/rotated_logs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>
#include <zlib.h>

#include <thread>

#include "support/test_support.h"

namespace corvane {
namespace {

using test::TempDir;
using test::WriteFile;

struct LinesCase {
    const char* name;
    std::string text;
    StringList expected;
};

TEST(SplitLogLines, EndsALineAtCrLfLfOrCr) {
    // CR LF counts as one end, while a CR not followed by LF is an end of its own: in "a\r\r\nb"
    // the first CR ends "a" and the CR LF ends an empty line. An end at the very end of the text
    // opens no further line, and a last line without an end is kept.
    const LinesCase cases[] = {
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"LF", "a\nb\n", {"a", "b"}},
        {"CR", "a\rb\r", {"a", "b"}},
        {"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"no end on last line", "a\r\nb", {"a", "b"}},
        {"empty line inside", "a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"CR then CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
        {"empty text", "", {}},
        {"only an end", "\r\n", {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitLogLines(c.text), c.expected);
    }
}

TEST(LogRowsFromText, RowsInFileOrderAndASplitRecordIsJoinedOrSkipped) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<StringList> expected;
    };
    // A line with fewer than three fields is a piece, and the lines after it are appended without
    // a separator until the record is whole: "d1,a", "", "b" and "c,l1" become d1, abc, l1. If the
    // next line is a whole record by itself, as d3,p3,l3 is after "d2,p2", the piece is dropped,
    // so one broken record cannot swallow a good one.
    const Case cases[] = {
        {"three lines in order",
         "12/14/2014 3:07:09 PM,203.0.113.5,192.168.1.20\r\n"
         "12/15/2014 8:00:00 AM,203.0.113.6,192.168.1.20\r\n"
         "12/16/2014,203.0.113.7,No. IP Address\r\n",
         {{"12/14/2014 3:07:09 PM", "203.0.113.5", "192.168.1.20"},
          {"12/15/2014 8:00:00 AM", "203.0.113.6", "192.168.1.20"},
          {"12/16/2014", "203.0.113.7", "No. IP Address"}}},
        {"a reply ending in a line break split its record; the records after it are shown",
         "d1,p1,l1\r\nd2,198.51.100.7\n,No. IP Address\r\nd3,p3,l3\r\n",
         {{"d1", "p1", "l1"}, {"d2", "198.51.100.7", "No. IP Address"}, {"d3", "p3", "l3"}}},
        {"a record split over several lines, CR LF inside",
         "d1,a\r\n\r\nb\r\nc,l1\r\nd2,p2,l2\r\n", {{"d1", "abc", "l1"}, {"d2", "p2", "l2"}}},
        {"a piece followed by a whole record is skipped", "d1,p1,l1\r\nd2,p2\r\nd3,p3,l3\r\n",
         {{"d1", "p1", "l1"}, {"d3", "p3", "l3"}}},
        {"a piece at the end is skipped", "d1,p1,l1\r\nd2,p2\r\n", {{"d1", "p1", "l1"}}},
        {"empty lines are skipped", "d1,p1,l1\r\n\r\n\r\nd3,p3,l3\r\n",
         {{"d1", "p1", "l1"}, {"d3", "p3", "l3"}}},
        {"fields after the third are ignored", "d1,p1,l1,extra,more\r\nd2,p2,l2\r\n",
         {{"d1", "p1", "l1"}, {"d2", "p2", "l2"}}},
        {"a trailing comma is an empty third field", "d1,p1,\r\n", {{"d1", "p1", ""}}},
        {"empty file", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LogRowsFromText(c.text), c.expected);
    }
}

TEST(ReadHistoryLog, NoFileOrAFolderKeepsTheShownRows) {
    TempDir dir;
    // No value and an empty list mean different things: a missing file or a folder gives no value,
    // while an existing empty file gives a list without rows.
    EXPECT_FALSE(ReadHistoryLog(dir / "corvane.log").has_value());
    EXPECT_FALSE(ReadHistoryLog(dir.path()).has_value());
    WriteFile(dir / "corvane.log", "");
    ASSERT_TRUE(ReadHistoryLog(dir / "corvane.log").has_value());
    EXPECT_TRUE(ReadHistoryLog(dir / "corvane.log")->empty());
}

// Holds the lock the way the service does while it appends a line.
class ServiceAppend {
public:
    // An flock belongs to the open file description, so this lock also holds off another open of
    // the same file within this process. That lets one test play both the service and the reader.
    // O_CREAT makes the log if it is absent.
    explicit ServiceAppend(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644)) {
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
    }
    // Closing the only descriptor drops the lock, so the end of the scope ends the append even
    // without Unlock.
    ~ServiceAppend() { ::close(fd_); }
    void Write(const std::string& text) { EXPECT_EQ(::write(fd_, text.data(), text.size()), static_cast<ssize_t>(text.size())); }
    void Unlock() { ::flock(fd_, LOCK_UN); }

private:
    int fd_;
};

TEST(ReadHistoryLog, ALineBeingAppendedIsSeenWhole) {
    TempDir dir;
    const auto path = dir / "corvane.log";
    WriteFile(path, "d1,p1,l1\r\n");
    ServiceAppend append(path);
    // Read at this moment, "d2,p2" would be a piece at the end of the text and be skipped, leaving
    // d1 alone.
    append.Write("d2,p2");   // half a line, lock held

    std::optional<std::vector<StringList>> rows;
    // The thread writes rows and the test looks at it only after join, so the two never touch it
    // at the same time.
    std::thread reader([&] {
        rows = ReadHistoryLog(path);
    });
    // The reader waits for the lock; the rest of the line arrives before it is released.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The rest must be written before Unlock, because the waiting reader may go on as soon as the
    // lock is free.
    append.Write(",l2\r\n");
    append.Unlock();
    reader.join();
    ASSERT_TRUE(rows.has_value());
    const std::vector<StringList> expected = {{"d1", "p1", "l1"}, {"d2", "p2", "l2"}};
    EXPECT_EQ(*rows, expected);
}

TEST(DeleteLogFile, RemovesTheFileAndCreatesNoneWhenAbsent) {
    TempDir dir;
    const auto path = dir / "corvane.log";
    WriteFile(path, "d1,p1,l1\r\n");
    DeleteLogFile(path);
    EXPECT_FALSE(std::filesystem::exists(path));
    DeleteLogFile(path);   // absent: created empty, then deleted
    EXPECT_FALSE(std::filesystem::exists(path));
    // The folder must be empty too, so neither the log nor a helper file may be left behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(DeleteLogFile, GivesUpWhileTheServiceAppends) {
    TempDir dir;
    const auto path = dir / "corvane.log";
    WriteFile(path, "d1,p1,l1\r\n");
    {
        ServiceAppend append(path);
        // This same thread holds the lock, so a DeleteLogFile that waited for it would hang here;
        // it has to return without throwing.
        EXPECT_NO_THROW(DeleteLogFile(path));
        append.Write("d2,p2,l2\r\n");
    }
    // The second line was written through a descriptor opened before the delete attempt. Finding
    // both lines under the path shows that the file was neither unlinked nor emptied meanwhile.
    EXPECT_EQ(test::ReadFile(path), "d1,p1,l1\r\nd2,p2,l2\r\n");
    DeleteLogFile(path);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A rotated copy as logrotate's "compress" leaves it.
void WriteGzip(const std::filesystem::path& file, const std::string& content) {
    gzFile gz = ::gzopen(file.c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    // gzwrite returns the number of uncompressed bytes it took, hence the comparison with the size
    // of the content.
    ASSERT_EQ(::gzwrite(gz, content.data(), static_cast<unsigned>(content.size())), static_cast<int>(content.size()));
    // gzclose writes out buffered data and the gzip trailer, so its result decides whether the
    // file is complete.
    ASSERT_EQ(::gzclose(gz), Z_OK);
}

// The state after a few monthly rotations with delaycompress: .3.gz and .2.gz compressed, .1 not.
struct RotatedHistory {
    // dir must be declared before log: members are initialised in declaration order, and the path
    // of log is built from dir.
    TempDir dir;
    std::filesystem::path log = dir / "corvane.log";
    RotatedHistory() {
        WriteGzip(dir / "corvane.log.3.gz", "d1,p1,l1\r\nd2,p2,l2\r\n");
        WriteGzip(dir / "corvane.log.2.gz", "d3,p3,l3\r\n");
        WriteFile(dir / "corvane.log.1", "d4,p4,l4\r\n");
        WriteFile(log, "d5,p5,l5\r\n");
        // Not copies of this log: another log's, a half-written temporary, a date-named file.
        WriteFile(dir / "other.log.1", "x,x,x\r\n");
        WriteFile(dir / "corvane.log.1.tmp", "x,x,x\r\n");
        WriteFile(dir / "corvane.logX.4", "x,x,x\r\n");
    }
};

TEST(RotatedLogFiles, OldestFirstAndOnlyThisLogsNumberedCopies) {
    RotatedHistory h;
    // The highest number is the oldest copy, and the .gz ending plays no part in the order.
    const std::vector<std::filesystem::path> expected = {h.dir / "corvane.log.3.gz", h.dir / "corvane.log.2.gz",
                                                         h.dir / "corvane.log.1"};
    EXPECT_EQ(RotatedLogFiles(h.log), expected);
    // Numbers compare as numbers: .10 is older than .9.
    WriteFile(h.dir / "corvane.log.10", "d0,p0,l0\r\n");
    WriteFile(h.dir / "corvane.log.9", "d0,p0,l0\r\n");
    // Compared as text, ".10" would sort before ".9" and after ".1"; by number the whole order is
    // 10, 9, 3, 2, 1.
    EXPECT_EQ(RotatedLogFiles(h.log).front(), h.dir / "corvane.log.10");
    EXPECT_EQ(RotatedLogFiles(h.log)[1], h.dir / "corvane.log.9");
}

TEST(ReadHistoryLog, ShowsTheRotatedCopiesFirstCompressedOrNot) {
    RotatedHistory h;
    const std::vector<StringList> all = {{"d1", "p1", "l1"}, {"d2", "p2", "l2"}, {"d3", "p3", "l3"},
                                         {"d4", "p4", "l4"}, {"d5", "p5", "l5"}};
    EXPECT_EQ(ReadHistoryLog(h.log), all);
    // The reply must give the same rows as reading the file directly, and its first element is the
    // number of rows.
    EXPECT_EQ(LogRowsFromReply(HistoryLogReply(h.log)), all);
    EXPECT_EQ(HistoryLogReply(h.log).front(), "5");

    // Right after a rotation there is no log yet: the copies are still the history.
    std::filesystem::remove(h.log);
    // Without the log only d5 is lost, so the expected rows are all but the last.
    const std::vector<StringList> copies(all.begin(), all.end() - 1);
    EXPECT_EQ(ReadHistoryLog(h.log), copies);
    EXPECT_EQ(LogRowsFromReply(HistoryLogReply(h.log)), copies);
}

TEST(ReadHistoryLog, ACopyCutAfterItsLastLineOrDamagedCostsNoOtherLine) {
    TempDir dir;
    const auto log = dir / "corvane.log";
    // gzread hands plain bytes through unchanged when a file has no gzip header, so this text
    // could turn up as a row of three fields; the expected rows leave it out.
    WriteFile(dir / "corvane.log.4.gz", "bad,not,gzip\r\n");  // named .gz, but no gzip stream
    WriteGzip(dir / "corvane.log.3.gz", "cut,short,");
    // A gzip header takes 10 bytes, so 12 bytes leave only the start of the compressed data.
    WriteFile(dir / "corvane.log.3.gz", test::ReadFile(dir / "corvane.log.3.gz").substr(0, 12));  // truncated
    // Joined straight to the next copy, this line would read d1,p1,l1d2,p2,l2 and give one wrong
    // row instead of two.
    WriteFile(dir / "corvane.log.2", "d1,p1,l1");  // no line end: must not run into the next file
    WriteFile(dir / "corvane.log.1", "d2,p2,l2\r\n");
    WriteFile(log, "d3,p3,l3\r\n");
    const std::vector<StringList> expected = {{"d1", "p1", "l1"}, {"d2", "p2", "l2"}, {"d3", "p3", "l3"}};
    EXPECT_EQ(ReadHistoryLog(log), expected);
}

TEST(DeleteLogFile, ClearsTheRotatedCopiesWithTheLog) {
    RotatedHistory h;
    DeleteLogFile(h.log);
    for (const char* name : {"corvane.log", "corvane.log.1", "corvane.log.2.gz", "corvane.log.3.gz"}) {
        EXPECT_FALSE(std::filesystem::exists(h.dir / name)) << name;
    }
    for (const char* name : {"other.log.1", "corvane.log.1.tmp", "corvane.logX.4"}) {
        EXPECT_TRUE(std::filesystem::exists(h.dir / name)) << name;
    }
    // With the log and its copies gone, the reply is the count alone.
    EXPECT_EQ(HistoryLogReply(h.log), StringList{"0"});
}

TEST(DeleteLogFile, LeavesTheCopiesWhileTheServiceAppends) {
    RotatedHistory h;
    {
        ServiceAppend append(h.log);
        DeleteLogFile(h.log);
    }
    // The lock on the log guards the copies as well: a refused delete must leave the whole
    // history, not just the current file.
    EXPECT_TRUE(std::filesystem::exists(h.log));
    EXPECT_EQ(RotatedLogFiles(h.log).size(), 3u);
}

}  // namespace
}  // namespace corvane
