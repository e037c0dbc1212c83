/*
 * Pins down case-blind replacement first on plain strings, then on a real file in a temporary
 * folder. The file test compares content, inode and mode before and after the call, so a rewrite
 * that swaps in a new file fails even when its text is right. Failures must surface as
 * CorvaneError without leaving a file behind.
 */
#include "core/replace_in_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/errors.h"
#include "support/test_support.h"

namespace corvane {
namespace {

struct ReplaceCase {
    const char* text;
    const char* find;
    const char* replacement;
    const char* expected;
};

TEST(ReplaceAllIgnoreCase, ReplacesEveryOccurrenceWithoutRegardToCase) {
    // Matches are taken left to right without overlap: in "aaa" the pair at 0 becomes "b" and the
    // last "a" stays, giving "ba".
    const ReplaceCase cases[] = {
        {"[[ComputerName]] and [[computername]] and [[COMPUTERNAME]]", "[[ComputerName]]", "box",
         "box and box and box"},
        {"no placeholder here", "[[PublicIPAddress]]", "1.2.3.4", "no placeholder here"},
        {"aaaa", "aa", "b", "bb"},
        {"aaa", "aa", "b", "ba"},
        {"[[x]]", "[[X]]", "[[x]][[x]]", "[[x]][[x]]"},   // the replacement is not searched again
        {"text", "", "zzz", "text"},                     // an empty find changes nothing
        {"", "a", "b", ""},
        {"end [[LocalIPAddress]]", "[[LocalIPAddress]]", "", "end "},
        {"\xc3\x84[[a]]\xc3\xa4", "[[A]]", "-", "\xc3\x84-\xc3\xa4"},   // bytes outside ASCII stay
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReplaceAllIgnoreCase(c.text, c.find, c.replacement), c.expected);
    }
}

TEST(ReplaceInFile, RewritesTheSameFileKeepingLineEndsAndMode) {
    test::TempDir dir;
    const auto file = dir / "corvane.html";
    test::WriteFile(file, "<p>[[PUBLICIPADDRESS]]</p>\r\n<p>[[publicipaddress]]</p>\n");
    // 0640 differs from the common default 0644, so a file created afresh would show.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    ReplaceInFile(file, "[[PublicIPAddress]]", "203.0.113.5");

    EXPECT_EQ(test::ReadFile(file), "<p>203.0.113.5</p>\r\n<p>203.0.113.5</p>\n");
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // An equal inode means the text was written into the existing file, which keeps hard links
    // intact.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0640u);

    // A shorter result leaves nothing of the old text behind.
    ReplaceInFile(file, "203.0.113.5", "");
    EXPECT_EQ(test::ReadFile(file), "<p></p>\r\n<p></p>\n");
}

TEST(ReplaceInFile, AMissingFileOrAFolderIsAnErrorAndCreatesNothing) {
    test::TempDir dir;
    try {
        ReplaceInFile(dir / "corvane.html", "a", "b");
        // ADD_FAILURE does not throw, so the check for a stray file below still runs.
        ADD_FAILURE() << "no error";
    } catch (const CorvaneError& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot open file"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("corvane.html"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "corvane.html"));
    EXPECT_THROW(ReplaceInFile(dir.path(), "a", "b"), CorvaneError);
}

}  // namespace
}  // namespace corvane
