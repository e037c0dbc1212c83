// The one composition of alerts and test messages: body lines, sender and recipients.
#include "alerts/alert_messages.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "support/test_support.h"

namespace corvane {
namespace {

// The last member, the public IPv6 address, is left unset, so bodies made from these facts must
// have no line for it.
const AddressFacts kFacts{"PC", "1.2.3.4", "10.0.0.1", std::nullopt};

TEST(EmailMessageBody, DateLineWithTheTimeAlsoAtMidnightThenRuleAndFacts) {
    struct Case {
        int hour, minute, second;
        std::string dateLine;
    };
    const std::vector<Case> cases = {
        {0, 0, 0, "Date: 3/7/2026 12:00:00 AM"},
        {14, 5, 9, "Date: 3/7/2026 2:05:09 PM"},
    };
    // Midnight is the case to keep: the time must still be written out, as 12:00:00 AM, and not
    // dropped because it is zero.
    for (const auto& c : cases) {
        EXPECT_EQ(EmailMessageBody(RegionalSettings::EnglishUnitedStates(),
                                   test::CalendarTime(2026, 3, 7, c.hour, c.minute, c.second), kFacts),
                  c.dateLine + "\r\n===================================\r\nComputer Name: PC\r\n"
                               "Public IP Address: 1.2.3.4\r\nLocal IP Address: 10.0.0.1");
    }
    // Another regional form reaches the date line unchanged.
    const RegionalSettings german = RegionalSettings::FromLanginfo("%d.%m.%Y", "%T", "", "", "");
    // 26 characters are "Date: " (6), the date (10), a blank, the time (8) and the CR, which
    // proves that nothing follows the time.
    EXPECT_EQ(EmailMessageBody(german, test::CalendarTime(2026, 3, 7, 14, 5, 9), kFacts).substr(0, 26),
              "Date: 07.03.2026 14:05:09\r");
}

TEST(TextMessageBody, FactsJoinedByLfAlone) {
    EXPECT_EQ(TextMessageBody(kFacts), "Computer Name: PC\nPublic IP Address: 1.2.3.4\nLocal IP Address: 10.0.0.1");
    // A copy, because kFacts is shared. The IPv6 line belongs between the public and the local
    // address.
    AddressFacts withIPv6 = kFacts;
    withIPv6.publicIPv6Address = "2001:db8::9";
    EXPECT_EQ(TextMessageBody(withIPv6),
              "Computer Name: PC\nPublic IP Address: 1.2.3.4\nPublic IPv6 Address: 2001:db8::9\nLocal IP Address: 10.0.0.1");
}

TEST(ComposeMessages, SenderIsTheFirstRecipient) {
    // The trailing comma must not add a third, empty recipient.
    const Email email = ComposeEmailMessage("a@x.test,b@x.test,", kTestEmailSubject, "body");
    EXPECT_EQ(email.From(), "a@x.test");
    EXPECT_EQ(email.Recipients(), (std::vector<std::pair<std::string, std::string>>{{"", "a@x.test"}, {"", "b@x.test"}}));
    EXPECT_EQ(email.Subject(), "Corvane Alert (TEST)");

    const Email text = ComposeTextMessage("a@x.test,b@x.test", "5555555555", "sms.test", kAlertSubject, "facts");
    EXPECT_EQ(text.From(), "Corvane <a@x.test>");
    EXPECT_EQ(text.Recipients(), (std::vector<std::pair<std::string, std::string>>{{"", "5555555555@sms.test"}}));
    EXPECT_EQ(text.Body(), "facts");

    // Without a first recipient there is no sender either, so composing throws instead of giving
    // an email without one.
    EXPECT_THROW(ComposeEmailMessage("", kAlertSubject, "body"), ListIndexError);
    EXPECT_THROW(ComposeTextMessage("", "5555555555", "sms.test", kAlertSubject, "facts"), ListIndexError);
}

}  // namespace
}  // namespace corvane
