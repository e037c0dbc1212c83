/*
 * Checks the rules that decide whether a setting's value may be saved, first through the settings
 * rows and then one helper at a time. A table drives FindSetting and RefusalOf and compares the
 * full refusal text. The remaining tests call ParsePort, SplitHeaderLines, ControlCharacterIn,
 * IsWebhookMethod, HasWebScheme and WebhookMethodNames directly, to pin the edges that the
 * refusals depend on.
 */
#include "core/setting_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/settings_table.h"

namespace corvane {
namespace {

using namespace std::string_literals;

struct RuleCase {
    const char* setting;
    // A std::string rather than a pointer, so that a value can hold a NUL byte: with the s suffix
    // "smtp\0evil" keeps all nine characters, where a plain literal would end after "smtp".
    std::string value;
    std::optional<std::string> refusal;  // none: taken
    // Two carriers make 0 and 1 the valid positions. Cases that leave this out get 2, and 0 stands
    // for a table that is not there yet.
    std::size_t providers = 2;
};

// Every rule through the rows that name it, with the values that made saves take what could
// never work.
TEST(SettingRulesTest, EachRowRefusesWhatCanNeverWork) {
    // What counts as a bad character depends on the row: the webhook body takes a line break but
    // no NUL, the headers take CR LF between lines but no CR inside one, and the content type
    // takes a tab but no line break. A URL with a control character gets the same refusal as one
    // with a wrong scheme, so the text stays free of its value.
    const std::vector<RuleCase> cases{
        {"SMTPPort", "25", std::nullopt},
        {"SMTPPort", "65535", std::nullopt},
        {"SMTPPort", "", "The SMTP Port cannot be blank."},
        {"SMTPPort", "abc", "SMTPPort is a port number from 1 to 65535, not 'abc'"},
        {"SMTPPort", "0", "SMTPPort is a port number from 1 to 65535, not '0'"},
        {"SMTPPort", "65536", "SMTPPort is a port number from 1 to 65535, not '65536'"},
        {"SMTPPort", "0x19", "SMTPPort is a port number from 1 to 65535, not '0x19'"},
        {"SMTPPort", " 25", "SMTPPort is a port number from 1 to 65535, not ' 25'"},
        {"SMSTextProvider", "-1", std::nullopt},
        {"SMSTextProvider", "1", std::nullopt},
        {"SMSTextProvider", "", "SMSTextProvider is -1 (none) or a position from 0 to 1 in the carrier table, not ''"},
        {"SMSTextProvider", "999", "SMSTextProvider is -1 (none) or a position from 0 to 1 in the carrier table, not '999'"},
        {"SMSTextProvider", "-2", "SMSTextProvider is -1 (none) or a position from 0 to 1 in the carrier table, not '-2'"},
        // Without a table (not loaded yet) only the form is judged.
        {"SMSTextProvider", "999", std::nullopt, 0},
        {"SMSTextProvider", "x", "SMSTextProvider is -1 (none) or a position in the carrier table, not 'x'", 0},
        {"EmailEnabled", "True", std::nullopt},
        {"EmailEnabled", "maybe", "'maybe' is not a valid boolean value"},
        {"SMTPServer", "smtp.example.com", std::nullopt},
        {"SMTPServer", "smtp.example.com\r", "SMTPServer cannot hold a line break"},
        {"SMTPServer", "smtp\0evil"s, "SMTPServer cannot hold a NUL byte"},
        {"WebhookMethod", "put", std::nullopt},
        {"WebhookMethod", "", std::nullopt},
        {"WebhookMethod", "DELETE", "WebhookMethod is POST, PUT, PATCH or GET, not 'DELETE'"},
        {"WebhookURL", "", std::nullopt},
        {"WebhookURL", "HTTPS://push.example/t?token=x", std::nullopt},
        // A secret's value is never repeated.
        {"WebhookURL", "ftp://push.example/t?token=x", "WebhookURL starts with http:// or https://"},
        {"WebhookURL", "file:///etc/passwd", "WebhookURL starts with http:// or https://"},
        {"WebhookURL", "https://a.example/\r\nX: y", "WebhookURL starts with http:// or https://"},
        {"WebhookHeaders", "Title: A\r\n\r\nPriority: high", std::nullopt},
        {"WebhookHeaders", "Title: A\nno colon here", "WebhookHeaders: header line 2 is not of the form \"Name: value\""},
        {"WebhookHeaders", "Bad Name: x", "WebhookHeaders: header line 1 is not of the form \"Name: value\""},
        {"WebhookContentType", "application/json", std::nullopt},
        {"WebhookContentType", "text/plain\r\nX-Injected: 1", "WebhookContentType cannot hold a line break"},
        {"WebhookBody", "{\"ip\": \"[[PublicIPAddress]]\"}\n", std::nullopt},
        {"WebhookBody", "cut\0here"s, "WebhookBody cannot hold a NUL byte"},
        // A bare CR ends a header line for some servers: what follows would be a header of its own.
        {"WebhookHeaders", "Title: A\rX-Injected: 1", "WebhookHeaders: header line 1 holds a control character (CR)"},
        {"WebhookHeaders", "Title: A\r\nX: \x1b[2J", "WebhookHeaders: header line 2 holds a control character (0x1B)"},
        {"WebhookHeaders", "Title:\tA", std::nullopt},
        {"WebhookContentType", "text/plain\x0bX", "WebhookContentType cannot hold a control character (0x0B)"},
        {"WebhookContentType", "text/plain;\tcharset=utf-8", std::nullopt},
        {"WebhookURL", "https://a.example/\rX: y", "WebhookURL starts with http:// or https://"},
        {"WebhookURL", "https://a.example/\x7f", "WebhookURL starts with http:// or https://"},
        {"SMTPServer", "smtp.example.com\x85", std::nullopt},  // a byte of UTF-8, no control character
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " = '" + c.value + "'");
        const SettingRow* row = FindSetting(c.setting);
        // Stops the test on a misspelt setting name, before the row is dereferenced.
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(RefusalOf(*row, c.value, {.providerCount = c.providers}), c.refusal);
    }
}

TEST(SettingRulesTest, PortsAreDecimalFromOneTo65535) {
    // A leading zero does not mean octal, so "09522" is 9522. Signs, spaces and a 0x prefix are
    // refused, not skipped, and 65536 is refused, not wrapped round to 0.
    EXPECT_EQ(ParsePort("1"), 1);
    EXPECT_EQ(ParsePort("09522"), 9522);
    EXPECT_EQ(ParsePort("65535"), 65535);
    for (const char* bad : {"", "0", "65536", "99999", "100000", "+25", "-1", "25 ", "0x19", "2 5"})
        EXPECT_EQ(ParsePort(bad), std::nullopt) << bad;
}

TEST(SettingRulesTest, HeaderLinesSplitIntoNamesAndTrimmedValues) {
    // Blank lines, including one of two spaces, give no entry, so six pieces of text leave three
    // headers. Spaces around a value and the CR before the LF are trimmed, but the space inside "A
    // b" stays.
    const HeaderLines parsed = SplitHeaderLines("Title:  A b \r\n\n  \nX-Empty:\nAuthorization: Bearer t");
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    ASSERT_EQ(parsed.lines.size(), 3u);
    EXPECT_EQ(parsed.lines[0].name, "Title");
    EXPECT_EQ(parsed.lines[0].value, "A b");
    EXPECT_EQ(parsed.lines[1].name, "X-Empty");
    // A header may have an empty value, but not an empty name: ": no name" below is an error.
    EXPECT_EQ(parsed.lines[1].value, "");
    EXPECT_EQ(parsed.lines[2].value, "Bearer t");
    EXPECT_EQ(SplitHeaderLines(": no name").error, "header line 1 is not of the form \"Name: value\"");
}

TEST(SettingRulesTest, ControlCharactersAreNamed) {
    // NUL, TAB, LF and CR are given by name, other control characters as two hex digits. The bytes
    // of a UTF-8 letter lie above 0x7F and pass.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"plain text, UTF-8 \xc3\xa9", std::nullopt}, {"a\rb", "CR"}, {"a\nb", "LF"}, {"a\tb", "TAB"},
        {"a\0b"s, "NUL"},  {"\x1b", "0x1B"},   {"\x7f", "0x7F"},  {"a\x01", "0x01"},
    };
    for (const auto& [text, named] : cases) EXPECT_EQ(ControlCharacterIn(text), named) << text;
    // The second argument lists characters to let through. The tab is passed over and the search
    // goes on to the CR behind it.
    EXPECT_EQ(ControlCharacterIn("a\tb\rc", "\t"), "CR");
    EXPECT_EQ(ControlCharacterIn("a\tb", "\t"), std::nullopt);
}

TEST(SettingRulesTest, MethodsAndSchemes) {
    // One rule for a stored web hook and a generic:// push target.
    EXPECT_EQ(WebhookMethodNames(" and "), "POST, PUT, PATCH and GET");
    for (const char* method : {"POST", "put", "Get", "patch"}) EXPECT_TRUE(IsWebhookMethod(method)) << method;
    // The match ignores case but not spaces, so "POST " fails. An empty string is no method here,
    // although the WebhookMethod row accepts a blank value.
    for (const char* method : {"", "DELETE", "HEAD", "POST "}) EXPECT_FALSE(IsWebhookMethod(method)) << method;
    for (const char* url : {"http://a", "HTTPS://a"}) EXPECT_TRUE(HasWebScheme(url)) << url;
    // The scheme must stand at the very start with both slashes, so a leading space or "https:/a"
    // fails.
    for (const char* url : {"ftp://a", "file:///x", "https:/a", " https://a"}) EXPECT_FALSE(HasWebScheme(url)) << url;
}

}  // namespace
}  // namespace corvane
