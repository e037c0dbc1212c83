/*
 * Fixes the exact results of the small text functions: splitting, number and boolean reading, list
 * access, wrapping and trimming. The larger ones are driven by tables: a case struct holds input
 * and expected result, one TEST_P body checks it, and INSTANTIATE_TEST_SUITE_P supplies the rows,
 * so a new case is usually one more row. Where a function rejects its input, the tests compare the
 * full message text, so rewording an error breaks them. BoolToStr and StrToBool are also checked
 * as a pair, since what one writes the other must read back.
 */
#include "core/text_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/errors.h"

namespace corvane {
namespace {

struct SplitCase {
    char delimiter;
    std::string text;
    StringList fields;
    // GoogleTest finds this function by argument lookup and uses it to print the parameter;
    // without it the struct would be shown as raw bytes. The brackets make blanks at either end
    // visible.
    friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << '[' << c.text << ']'; }
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, GivesTheFields) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(Split(c.delimiter, c.text), c.fields) << "text: [" << c.text << "]";
}

// Outside quotes, n delimiters give n + 1 fields, so "||" gives three, while an empty text gives
// none at all. A field that starts with a quote runs to its closing quote, and a doubled quote
// inside it stands for one. In x|"ab"" the last two quotes are such a pair, so the field becomes
// ab" and ends with the text, unclosed. In "x"z|w the closing quote ends a field by itself, which
// makes three fields out of one delimiter.
INSTANTIATE_TEST_SUITE_P(
    Fields, SplitTest,
    ::testing::Values(
        SplitCase{'|', "a|b", {"a", "b"}},
        SplitCase{'|', "a||b", {"a", "", "b"}},
        SplitCase{'|', "a|", {"a", ""}},
        SplitCase{'|', "|a", {"", "a"}},
        SplitCase{'|', "", {}},
        SplitCase{'|', "|", {"", ""}},
        SplitCase{'|', "||", {"", "", ""}},
        // Text after a closing quote is a field of its own.
        SplitCase{'|', "\"x\"z|w", {"x", "z", "w"}},
        SplitCase{'|', "\"a|b\"|c", {"a|b", "c"}},
        SplitCase{'|', "\"say \"\"hi\"\"\"|x", {"say \"hi\"", "x"}},
        SplitCase{'|', "\"\"", {""}},
        SplitCase{'|', "\"x\"|", {"x", ""}},
        SplitCase{'|', "a|\"b|c\"", {"a", "b|c"}},
        // A quote inside an unquoted field is an ordinary character.
        SplitCase{'|', "a\"b|c", {"a\"b", "c"}},
        // A missing closing quote: the field runs to the end of the text.
        SplitCase{'|', "\"abc|def", {"abc|def"}},
        SplitCase{'|', "x|\"ab\"\"", {"x", "ab\""}},
        // Blanks are ordinary characters.
        SplitCase{'|', " a b | c ", {" a b ", " c "}},
        SplitCase{'|', "Verizon|vtext.com", {"Verizon", "vtext.com"}},
        SplitCase{'|', "Verizon|", {"Verizon", ""}},
        SplitCase{'|', "11", {"11"}},
        // Multi-byte characters pass through whole.
        SplitCase{'|', "T\xC3\xA9l\xC3\xA9|x", {"T\xC3\xA9l\xC3\xA9", "x"}},
        SplitCase{',', "a@b.com,c@d.com", {"a@b.com", "c@d.com"}},
        SplitCase{',', "a@b.com,c@d.com,", {"a@b.com", "c@d.com", ""}},
        SplitCase{',', "12/15/2026 9:05:00 AM,1.2.3.4,10.0.0.2",
                  {"12/15/2026 9:05:00 AM", "1.2.3.4", "10.0.0.2"}}));

struct IntCase {
    std::string text;
    // An optional keeps a rejected text apart from one that reads as 0.
    std::optional<int> value;  // nullopt: a conversion error
    friend void PrintTo(const IntCase& c, std::ostream* os) { *os << '[' << c.text << ']'; }
};

class StrToIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(StrToIntTest, ReadsOrRejects) {
    const IntCase& c = GetParam();
    if (c.value) {
        EXPECT_EQ(StrToInt(c.text), *c.value) << "text: [" << c.text << "]";
    } else {
        // Caught by hand instead of with EXPECT_THROW, because the message is checked too: it must
        // quote the text exactly as given, blanks included.
        try {
            StrToInt(c.text);
            ADD_FAILURE() << "accepted [" << c.text << "]";
        } catch (const ConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + c.text + "' is not a valid integer value");
        }
    }
}

// Accepted are leading blanks, then at most one sign, then decimal digits or hex digits after $, x
// or 0x in either case. A blank after the number, a leading tab and a second sign are refused, and
// 00x19 fails because the prefix allows a single 0. The range is judged with the sign: -0x80000000
// is the lowest int, but 0x80000000 is one too large and does not wrap round. That lowest value is
// written as -2147483647 - 1 since 2147483648 by itself does not fit an int.
INSTANTIATE_TEST_SUITE_P(
    Texts, StrToIntTest,
    ::testing::Values(
        IntCase{"25", 25}, IntCase{"0x19", 25}, IntCase{"0X19", 25}, IntCase{"x19", 25},
        IntCase{"X19", 25}, IntCase{"$19", 25}, IntCase{"$fF", 255}, IntCase{"   25", 25},
        IntCase{"+25", 25}, IntCase{"-25", -25}, IntCase{"-0x19", -25}, IntCase{" -$1", -1},
        IntCase{"0", 0}, IntCase{"-1", -1}, IntCase{"007", 7},
        IntCase{"2147483647", 2147483647}, IntCase{"-2147483648", -2147483647 - 1},
        IntCase{"0x7FFFFFFF", 2147483647}, IntCase{"-0x80000000", -2147483647 - 1},
        IntCase{"25 ", std::nullopt}, IntCase{"", std::nullopt}, IntCase{" ", std::nullopt},
        IntCase{"abc", std::nullopt}, IntCase{"1a", std::nullopt}, IntCase{"0x", std::nullopt},
        IntCase{"$", std::nullopt}, IntCase{"-", std::nullopt}, IntCase{"+-1", std::nullopt},
        IntCase{"1 2", std::nullopt}, IntCase{"\t5", std::nullopt}, IntCase{"00x19", std::nullopt},
        IntCase{"0x1G", std::nullopt}, IntCase{"2147483648", std::nullopt},
        IntCase{"-2147483649", std::nullopt}, IntCase{"0x80000000", std::nullopt},
        IntCase{"99999999999999999999", std::nullopt}, IntCase{"1.0", std::nullopt}));

struct BoolCase {
    std::string text;
    // The outer test in the body asks whether a value is present, so an expected false is still
    // compared and not taken for a rejection.
    std::optional<bool> value;  // nullopt: a conversion error
    friend void PrintTo(const BoolCase& c, std::ostream* os) { *os << '[' << c.text << ']'; }
};

class StrToBoolTest : public ::testing::TestWithParam<BoolCase> {};

TEST_P(StrToBoolTest, ReadsOrRejects) {
    const BoolCase& c = GetParam();
    if (c.value) {
        EXPECT_EQ(StrToBool(c.text), *c.value) << "text: [" << c.text << "]";
    } else {
        // The same pattern as for integers, with the boolean wording of the message.
        try {
            StrToBool(c.text);
            ADD_FAILURE() << "accepted [" << c.text << "]";
        } catch (const ConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + c.text + "' is not a valid boolean value");
        }
    }
}

// A text is either a number, where anything but zero is true, or the word True or False in any mix
// of case. Fractions count as numbers: 1.5 is true and 0.0 is false, although StrToInt refuses
// 1.0. Words such as yes and on are errors rather than false, and a blank before True is not
// skipped.
INSTANTIATE_TEST_SUITE_P(
    Texts, StrToBoolTest,
    ::testing::Values(BoolCase{"-1", true}, BoolCase{"1", true}, BoolCase{"2", true},
                      BoolCase{"0", false}, BoolCase{"-0", false}, BoolCase{"0.0", false},
                      BoolCase{"1.5", true}, BoolCase{"True", true}, BoolCase{"true", true},
                      BoolCase{"TRUE", true}, BoolCase{"tRuE", true}, BoolCase{"False", false},
                      BoolCase{"false", false}, BoolCase{"FALSE", false},
                      BoolCase{"yes", std::nullopt}, BoolCase{"no", std::nullopt},
                      BoolCase{"", std::nullopt}, BoolCase{" ", std::nullopt},
                      BoolCase{"Truex", std::nullopt}, BoolCase{" True", std::nullopt},
                      BoolCase{"on", std::nullopt}));

TEST(BoolText, TrueIsMinusOneFalseIsZero) {
    EXPECT_EQ(BoolToStr(true), "-1");
    EXPECT_EQ(BoolToStr(false), "0");
    // Reading is wider than writing: 1, 2 and True are all read as true, but true is written only
    // as -1.
    EXPECT_TRUE(StrToBool(BoolToStr(true)));
    EXPECT_FALSE(StrToBool(BoolToStr(false)));
}

TEST(ListAt, GivesTheLineOrTheIndexError) {
    const StringList list{"a", "b"};
    EXPECT_EQ(ListAt(list, 0), "a");
    EXPECT_EQ(ListAt(list, 1), "b");
    // 2 is the first index past a list of two, and -1 checks that a negative index is reported as
    // itself, not as a huge unsigned number.
    for (long long bad : {2LL, 5LL, -1LL}) {
        try {
            ListAt(list, bad);
            ADD_FAILURE() << "index " << bad << " accepted";
        } catch (const ListIndexError& e) {
            EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(bad) + ")");
        }
    }
    // With no lines even index 0 is out of range, so a caller gets the error and not an empty
    // text.
    EXPECT_THROW(ListAt(StringList{}, 0), ListIndexError);
}

struct WrapCase {
    // Becomes part of the test's name through the function at the end of the suite, so it must be
    // unique and hold just letters, digits or underscores.
    std::string name;
    std::string text;
    std::string wrapped;
    friend void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }
};

class WrapTextTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapTextTest, BreaksAtColumn45) {
    const WrapCase& c = GetParam();
    std::string out = WrapText(c.text);
    EXPECT_EQ(out, c.wrapped);
    // Only CR LF is ever added.
    std::string back;
    // Takes the added line ends out again and compares the rest with the input, which proves that
    // wrapping neither drops the blank at a break nor changes another character.
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out.compare(i, 2, "\r\n") == 0 && c.text.find("\r\n") == std::string::npos) {
            // Together with the loop's own step this skips both characters of the line end.
            ++i;
            continue;
        }
        back += out[i];
    }
    // Left out for a text with line ends of its own, as those could not be told from the added
    // ones.
    if (c.text.find("\r\n") == std::string::npos) {
        EXPECT_EQ(back, c.text);
    }
}

// A break falls after a blank, tab or hyphen, which stays on the line it ends and counts towards
// the 45. In the first row "Text" would end at column 45 and its blank at 46, so the break comes
// before it; the second line is exactly 45 with its blank. Exactly45 stays whole because nothing
// follows. Blanks inside quotes are no break points: in NeverInsideQuotes the one after "mail" is
// at column 41 and would fit, yet the line ends before the quote at column 35.
INSTANTIATE_TEST_SUITE_P(
    Messages, WrapTextTest,
    ::testing::Values(
        WrapCase{"EmailEngine",
                 "Corvane uses an email engine to send SMS Text messages to your mobile device.  "
                 "Please enter your email details first.",
                 "Corvane uses an email engine to send SMS \r\n"
                 "Text messages to your mobile device.  Please \r\n"
                 "enter your email details first."},
        WrapCase{"QuotedFileName",
                 "Success: The page \"corvane.html\" has been uploaded to your FTP directory.",
                 "Success: The page \"corvane.html\" has been \r\n"
                 "uploaded to your FTP directory."},
        WrapCase{"CannotConnect",
                 "Could not connect to the Corvane Service component.  Please try to restart your "
                 "computer.  If the problem persists reinstall the software or contact support.",
                 "Could not connect to the Corvane Service \r\n"
                 "component.  Please try to restart your \r\n"
                 "computer.  If the problem persists reinstall \r\n"
                 "the software or contact support."},
        WrapCase{"Short", "Success: (SMS) Text Message Sent", "Success: (SMS) Text Message Sent"},
        WrapCase{"Exactly45", std::string(40, 'a') + " bbbb", std::string(40, 'a') + " bbbb"},
        WrapCase{"Empty", "", ""},
        // A quoted phrase across the limit moves whole to the next line.
        WrapCase{"NeverInsideQuotes",
                 "The value you gave for the host is \"mail server one\" and that is wrong.",
                 "The value you gave for the host is \r\n"
                 "\"mail server one\" and that is wrong."},
        WrapCase{"SingleQuotes",
                 "The port text of your settings is '25 is not it' so change it now please.",
                 "The port text of your settings is \r\n"
                 "'25 is not it' so change it now please."},
        // An apostrophe inside a word does not start a quotation.
        WrapCase{"Apostrophe",
                 "The service doesn't answer, so the settings can't be saved right now.",
                 "The service doesn't answer, so the settings \r\n"
                 "can't be saved right now."},
        WrapCase{"Hyphen", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa-bbbbbbbbbbbbbbbbbbbbbbb",
                 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa-\r\nbbbbbbbbbbbbbbbbbbbbbbb"},
        WrapCase{"Tab", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\tbbbbbbbbbbbbbbbbbbbbbbb",
                 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\t\r\nbbbbbbbbbbbbbbbbbbbbbbb"},
        // A word longer than the line is kept whole and cut at the first break after it.
        WrapCase{"LongWord", std::string(50, 'x') + " tail words here",
                 std::string(50, 'x') + " \r\ntail words here"},
        WrapCase{"NoBreakAtAll", std::string(60, 'y'), std::string(60, 'y')},
        // A line break already in the text starts a new line.
        WrapCase{"ExistingBreak", "First line.\r\nSecond line is short.",
                 "First line.\r\nSecond line is short."}),
    [](const ::testing::TestParamInfo<WrapCase>& info) { return info.param.name; });

TEST(WrapText, EveryLineFitsWhenBreaksAllowIt) {
    std::string text;
    // Words of five or six characters with a blank after each make 270 characters, so at least six
    // lines are needed and a break is always within reach.
    for (int i = 0; i < 40; ++i) text += "word" + std::to_string(i) + " ";
    std::string out = WrapText(text);
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find("\r\n", start);
        if (end == std::string::npos) end = out.size();
        // The length leaves out the CR LF but includes the blank before it.
        EXPECT_LE(end - start, 45u);
        // Steps over the line end. After the last line this lands past the end of the text, which
        // stops the loop.
        start = end + 2;
    }
}

TEST(WrapText, CountsCharactersNotBytes) {
    // 40 two-byte characters and a blank fit on one line of 45 characters.
    std::string wide;
    // The whole text has 44 characters but 84 bytes, so counting bytes would break it after the
    // blank at byte 81.
    for (int i = 0; i < 40; ++i) wide += "\xC3\xA9";
    std::string text = wide + " abc";
    EXPECT_EQ(WrapText(text), text);
}

TEST(RemoveSpaces, RemovesOnlySpaces) {
    // Blanks go wherever they stand, before or after a comma and at the end, so an address list
    // can be split at the commas afterwards.
    EXPECT_EQ(RemoveSpaces("a@b.com, c@d.com ,e@f.com "), "a@b.com,c@d.com,e@f.com");
    EXPECT_EQ(RemoveSpaces("   "), "");
    EXPECT_EQ(RemoveSpaces("a\tb"), "a\tb");
}

// Ports, carrier positions and target numbers: only plain decimals, never hex, signs or blanks,
// and never more digits than the caller allows (no overflow on the way).
TEST(ParseDecimal, TakesPlainDigitsUpToTheLimit) {
    // The limit counts digits, leading zeros included: 007 uses three of its five and reads as 7.
    // Nine digits fit an unsigned long even where that has 32 bits. Refused text gives an empty
    // optional and no exception, so callers must ask whether a value is present: "0" is a valid
    // result.
    const struct {
        const char* text;
        std::size_t maxDigits;
        std::optional<unsigned long> expected;
    } cases[] = {
        {"0", 5, 0ul},          {"65535", 5, 65535ul}, {"007", 5, 7ul},       {"123456", 5, std::nullopt},
        {"", 5, std::nullopt},  {"0x19", 5, std::nullopt}, {"-1", 5, std::nullopt}, {"+1", 5, std::nullopt},
        {" 25", 5, std::nullopt}, {"25 ", 5, std::nullopt}, {"2.5", 5, std::nullopt},
        {"999999999", 9, 999999999ul}, {"1234567890", 9, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseDecimal(c.text, c.maxDigits), c.expected) << '"' << c.text << '"';
}

// Callers rely on the exact blanks: a header value keeps its line end, a reply does not.
TEST(Trim, TakesOnlyTheBlanksItIsGiven) {
    EXPECT_EQ(TrimBlanks(" \t a b \t"), "a b");
    // Without line ends in the set, trimming from the right stops at once at the LF, and only the
    // leading blank goes.
    EXPECT_EQ(TrimBlanks(" a\r\n"), "a\r\n");
    EXPECT_EQ(Trim("\r\n 203.0.113.5\r\n", kBlanksAndLineEnds), "203.0.113.5");
    // A text made up of nothing but trimmed characters becomes empty.
    EXPECT_EQ(Trim(" \r\n\t", kBlanksAndLineEnds), "");
}

TEST(Words, SplitAtBlanksAndLineEndsUpToTheLimit) {
    using Views = std::vector<std::string_view>;
    // A run of blanks and line ends counts as one separator and gives no empty words, unlike
    // Split, where each delimiter counts.
    EXPECT_EQ(Words("  good 1.2.3.4\r\nnext"), (Views{"good", "1.2.3.4", "next"}));
    // Once the limit is reached the rest is dropped, not joined to the last word: "c" is gone.
    EXPECT_EQ(Words("a\tb c", 2), (Views{"a", "b"}));
    EXPECT_EQ(Words(" \n "), Views{});
}

TEST(OneLine, LineEndsBecomeBlanks) {
    // Each CR and each LF is replaced by itself, so CR LF leaves two blanks and the length stays
    // at 8.
    EXPECT_EQ(OneLine("a\r\nb\nc\rd"), "a  b c d");
}

}  // namespace
}  // namespace corvane
