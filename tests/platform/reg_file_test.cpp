/*
 * Checks the REGEDIT4 text form of registry keys in both directions. Keys built in memory go
 * through WriteRegFile, the text is compared, and ParseRegFile must give the same paths, names,
 * types and bytes back. Hand-written texts then cover what the writer does not produce, such as
 * CRLF line ends and the short root name, and malformed input, which must end in a CorvaneError
 * that names the line. The tests work on strings alone and share no state.
 */
#include "platform/reg_file.h"

#include <gtest/gtest.h>

#include "core/errors.h"

namespace corvane {
namespace {

TEST(RegFile, WritesEachTypeInItsFormAndReadsItBack) {
    // The paths carry no root: the writer puts HKEY_LOCAL_MACHINE in front and the parser takes it
    // off again. Blob is given its length of 3 so that it is stored as counted bytes, with no
    // closing NUL.
    const std::vector<RegFileKey> keys = {
        {"SOFTWARE\\Corvane",
         {{"EmailAddress", ValueType::REG_SZ, StringValueData("me@example.com")},
          {"Quoted", ValueType::REG_SZ, StringValueData("a \"b\" c:\\d")},
          {"NotifyURLs", ValueType::REG_SZ, StringValueData("ntfy://a\nntfy://b")},
          {"CheckIntervalMinutes", ValueType::REG_DWORD, DwordValueData(30)},
          {"Blob", ValueType::REG_BINARY, std::string("\x01\x02\xff", 3)},
          {"Path", ValueType::REG_EXPAND_SZ, StringValueData("%HOME%")},
          {"", ValueType::REG_SZ, StringValueData("default")}},
         {}},
        {"SOFTWARE\\Corvane\\Mobile Providers", {{"Alpha Mobile", ValueType::REG_SZ, StringValueData("sms.alpha.test")}}, {}},
    };
    const std::string text = WriteRegFile(keys);
    // The number in hex(N) is the value type, 1 for REG_SZ and 2 for REG_EXPAND_SZ, while plain
    // hex is REG_BINARY. 30 minutes becomes 0000001e, eight hex digits, and the value with the
    // empty name is written as @.
    EXPECT_EQ(text,
              "REGEDIT4\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane]\n"
              "\"EmailAddress\"=\"me@example.com\"\n"
              "\"Quoted\"=\"a \\\"b\\\" c:\\\\d\"\n"
              // A line break cannot stand in a quoted text: the bytes, with the closing NUL.
              "\"NotifyURLs\"=hex(1):6e,74,66,79,3a,2f,2f,61,0a,6e,74,66,79,3a,2f,2f,62,00\n"
              "\"CheckIntervalMinutes\"=dword:0000001e\n"
              "\"Blob\"=hex:01,02,ff\n"
              "\"Path\"=hex(2):25,48,4f,4d,45,25,00\n"
              "@=\"default\"\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Mobile Providers]\n"
              "\"Alpha Mobile\"=\"sms.alpha.test\"\n");
    const auto back = ParseRegFile(text);
    // The sizes are asserted, not just expected, because the loops index back by the positions in
    // keys.
    ASSERT_EQ(back.size(), keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        EXPECT_EQ(back[k].path, keys[k].path);
        ASSERT_EQ(back[k].values.size(), keys[k].values.size());
        for (std::size_t v = 0; v < keys[k].values.size(); ++v) {
            EXPECT_EQ(back[k].values[v].name, keys[k].values[v].name);
            EXPECT_EQ(back[k].values[v].type, keys[k].values[v].type);
            EXPECT_EQ(back[k].values[v].data, keys[k].values[v].data) << keys[k].values[v].name;
        }
    }
}

TEST(RegFile, LongHexGoesOnOverLinesAndCrLfCommentsAndHklmAreRead) {
    // 100 bytes at two digits each, with 99 commas between them, make 299 characters, so the value
    // cannot fit on one line of 80.
    const std::string blob(100, '\x5a');
    const std::string text = WriteRegFile({{"SOFTWARE\\Corvane", {{"Key", ValueType::REG_BINARY, blob}}, {"a note"}}});
    EXPECT_NE(text.find(",\\\n  5a"), std::string::npos);
    EXPECT_NE(text.find("\n; a note\n"), std::string::npos);
    // Measures each line without its line feed; end + 1 steps over it to the start of the next
    // line.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 80u);
    ASSERT_EQ(ParseRegFile(text).at(0).values.at(0).data, blob);

    // The root and the closing backslash are dropped from the path, but its lower case is kept as
    // written.
    const auto keys = ParseRegFile("REGEDIT4\r\n\r\n; comment\r\n[HKLM\\software\\corvane\\]\r\n\"A\"=dword:00000001\r\n");
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].path, "software\\corvane");
    EXPECT_EQ(keys[0].values.at(0).data, DwordValueData(1));
}

TEST(RegFile, RefusesWhatItCannotTakeNamingTheLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"Windows Registry Editor Version 5.00\n", "line 1: the file must begin with REGEDIT4"},
        {"", "line 1: the file must begin with REGEDIT4"},
        {"REGEDIT4\n\"A\"=\"b\"\n", "line 2: a value before the first key"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\Software]\n", "line 2: keys must lie under HKEY_LOCAL_MACHINE\\"},
        {"REGEDIT4\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane]\n", "line 2: deleting a key is not supported"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane]\n\"A\"=-\n",
         "line 3: deleting a value is not supported; leave it out or use corvane-reg delete"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=\"b\n", "line 3: a quoted text does not end"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=\"b\" c\n", "line 3: text after the closing quote"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=\"\\n\"\n", "line 3: only \\\\ and \\\" are escapes in a quoted text"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=dword:1e\n", "line 3: dword: takes eight hex digits"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=hex:1,zz\n",
         "line 3: hex data must be bytes of two hex digits separated by commas"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=hex:01,\\", "line 3: a hex value goes on past the end of the file"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\nA=1\n", "line 3: a quoted text was expected"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=42\n", "line 3: a value is a quoted text, dword:, hex: or hex(N):"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Reaching ADD_FAILURE means that nothing was thrown. An exception of another type is not
        // caught here and fails the whole test.
        try {
            ParseRegFile(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const CorvaneError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace corvane
