/*
 * Pins the line form of named values: a count, then one name=value line for each, with CR, LF and
 * backslash escaped so that a value stays on its line. The list written from one set is compared
 * as text, then read back and compared with that set. Broken lists given straight to the reader
 * must throw CorvaneError.
 */
#include "common/named_values.h"

#include <gtest/gtest.h>

#include "common/errors.h"

namespace corvane {
namespace {

TEST(NamedValues, ValuesOfSeveralLinesAndBackslashesTravelWhole) {
    const NamedValues values = {{"WebhookHeaders", "Title: A\r\nX-Key: b\\n\n"},
                                {"WebhookBody", "{\"a\": \"x=y\\\\z\"}"},
                                {"Empty", ""}};
    const StringList list = NamedValueList(values);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], "3");
    // The value's own backslash is doubled, so its backslash and n stay distinct from the escaped
    // line feed that follows.
    EXPECT_EQ(list[1], "WebhookHeaders=Title: A\\r\\nX-Key: b\\\\n\\n");
    for (const std::string& line : list) EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    EXPECT_EQ(ReadNamedValueList(list), values);
    ASSERT_NE(FindNamedValue(values, "WebhookBody"), nullptr);
    EXPECT_EQ(*FindNamedValue(values, "WebhookBody"), "{\"a\": \"x=y\\\\z\"}");
    EXPECT_EQ(FindNamedValue(values, "webhookbody"), nullptr);
}

TEST(NamedValues, MalformedLinesAreRefused) {
    // In turn: no equals sign, an empty name, a backslash with nothing after it, and an unknown
    // escape.
    for (const std::string bad : {"NoEquals", "=value", "Name=trailing\\", "Name=bad\\t"}) {
        EXPECT_THROW(ReadNamedValueList({"1", bad}), CorvaneError) << bad;
    }
    EXPECT_TRUE(ReadNamedValueList({"0"}).empty());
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
