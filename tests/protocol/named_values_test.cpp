#include "protocol/named_values.h"

#include <gtest/gtest.h>

#include "core/errors.h"

namespace corvane {
namespace {

TEST(NamedValues, ValuesOfSeveralLinesAndBackslashesTravelWhole) {
    const NamedValues values = {{"WebhookHeaders", "Title: A\r\nX-Key: b\\n\n"},
                                {"WebhookBody", "{\"a\": \"x=y\\\\z\"}"},
                                {"Empty", ""}};
    const StringList list = NamedValueList(values);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], "3");
    EXPECT_EQ(list[1], "WebhookHeaders=Title: A\\r\\nX-Key: b\\\\n\\n");
    for (const std::string& line : list) EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    EXPECT_EQ(ReadNamedValueList(list), values);
    ASSERT_NE(FindNamedValue(values, "WebhookBody"), nullptr);
    EXPECT_EQ(*FindNamedValue(values, "WebhookBody"), "{\"a\": \"x=y\\\\z\"}");
    EXPECT_EQ(FindNamedValue(values, "webhookbody"), nullptr);
}

TEST(NamedValues, MalformedLinesAreRefused) {
    for (const std::string bad : {"NoEquals", "=value", "Name=trailing\\", "Name=bad\\t"}) {
        EXPECT_THROW(ReadNamedValueList({"1", bad}), CorvaneError) << bad;
    }
    EXPECT_TRUE(ReadNamedValueList({"0"}).empty());
}

// A value set in the hive directly may be longer than a line: the reply cuts it, never between
// a backslash and what it escapes, so the reader still takes it.
TEST(NamedValues, AReplyCutsALongValueAfterAWholeEscape) {
    const std::string prefix = "WebhookBody=";
    const std::size_t room = kMaxNamedValueLine - prefix.size();
    for (const std::size_t plain : {room - 1, room - 2, room - 3, room, room + 5}) {
        for (const char* tail : {"\\\\\\", "\n\n\n", "ab\\c"}) {
            SCOPED_TRACE(std::to_string(plain) + " plain bytes");
            const std::string value = std::string(plain, 'x') + tail;
            const StringList list = NamedValueList({{"WebhookBody", value}});
            EXPECT_LE(list[1].size(), kMaxNamedValueLine);
            EXPECT_GE(list[1].size(), kMaxNamedValueLine - 1);
            NamedValues back;
            ASSERT_NO_THROW(back = ReadNamedValueList(list));
            EXPECT_EQ(back[0].second, value.substr(0, back[0].second.size()));
        }
    }
}

// A save sends a value whole or not at all; a line cut to the framing's limit by an older
// writer is refused by the reader rather than stored cut.
TEST(NamedValues, ASaveRefusesAValueThatDoesNotFitALine) {
    const std::string prefix = "WebhookBody=";
    const std::string fits(kMaxNamedValueLine - prefix.size(), 'x');
    EXPECT_EQ(NamedValueRequest({{"WebhookBody", fits}})[1], prefix + fits);
    EXPECT_EQ(ReadNamedValueList({"1", prefix + fits})[0].second, fits);
    const std::string refusal =
        "The value of 'WebhookBody' is too long: at most 16382 bytes with its name, each line break and "
        "backslash counted twice";
    for (const std::string& tooLong : {fits + "y", fits.substr(1) + "\\", fits + std::string(50000, 'z')}) {
        try {
            NamedValueRequest({{"WebhookEnabled", "1"}, {"WebhookBody", tooLong}});
            ADD_FAILURE() << tooLong.size() << " bytes were taken";
        } catch (const CorvaneError& e) {
            EXPECT_EQ(e.what(), refusal);
        }
    }
    for (const std::string& cut : {prefix + fits + "y", prefix + fits + "\\"}) {
        try {
            ReadNamedValueList({"1", cut});
            ADD_FAILURE() << cut.size() << " bytes were taken";
        } catch (const CorvaneError& e) {
            EXPECT_EQ(e.what(), refusal);
        }
    }
}

// The error goes to the event log, and a value may be a token.
TEST(NamedValues, ARefusalNamesTheSettingButNotItsValue) {
    for (const std::string bad : {"tok3n", "WebhookURL=https://x/tok3n\\q", "WebhookHeaders=X-Key: tok3n\\"}) {
        try {
            ReadNamedValueList({"1", bad});
            ADD_FAILURE() << bad << " was taken";
        } catch (const CorvaneError& e) {
            EXPECT_EQ(std::string(e.what()).find("tok3n"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace corvane
