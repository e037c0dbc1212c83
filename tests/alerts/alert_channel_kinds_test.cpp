// The channel kinds every program builds its channels from: each makes the channel it names,
// a change goes through them in the order the owner reads of them, and each test says what it
// tells and which error window a failure opens.
#include "alerts/alert_channel_kind.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace corvane {
namespace {

TEST(AlertChannelKinds, EachKindMakesTheChannelItNamesInTheOrderAChangeSendsThem) {
    struct Case {
        std::string name;
        std::string eventName, testSent;
        FailedSend failure;
    } expected[] = {
        {"email", "Email alert", "Success: Test Email Sent", FailedSend::Email},
        {"sms", "SMS text alert", "Success: (SMS) Text Message Sent", FailedSend::TextMessage},
        {"webhook", "Webhook alert", "Success: Test Push Sent", FailedSend::Push},
    };
    const auto kinds = AlertChannelKindsInSendOrder();
    ASSERT_EQ(kinds.size(), std::size(expected));
    std::set<int> orders;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const AlertChannelKind& kind = *kinds[i];
        SCOPED_TRACE(std::string(kind.name));
        EXPECT_EQ(kind.name, expected[i].name);
        EXPECT_EQ(kind.eventName, expected[i].eventName);
        EXPECT_EQ(std::string(kind.testSent), expected[i].testSent);
        EXPECT_EQ(kind.failure, expected[i].failure);
        EXPECT_TRUE(orders.insert(kind.sendOrder).second) << "two kinds share a place in the order";
        const auto channel = kind.make({.read = ValuesReader({})});
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->Name(), kind.name);
        EXPECT_FALSE(channel->Rows().empty());
        EXPECT_EQ(&AlertChannelKindNamed(kind.name), &kind);
    }
    EXPECT_THROW(AlertChannelKindNamed("pager"), std::logic_error);
}

TEST(AlertChannelKinds, ATestWithNothingSetSaysWhatIsMissingAndSendsNothing) {
    const std::pair<std::string, std::string> cases[] = {
        {"email", "The Email Address cannot be blank."},
        {"sms", "Error: The phone number is not correct."},
        {"webhook", "The Web Hook URL cannot be blank."},
    };
    ChannelMessage test;
    test.test = true;
    for (const auto& [name, reason] : cases) {
        SCOPED_TRACE(name);
        const auto channel = AlertChannelKindNamed(name).make({.read = ValuesReader({}), .gateways = [](int) -> std::string {
            throw std::logic_error("no carrier is asked for before the phone number is there");
        }});
        const ChannelResult result = channel->Send(test);
        EXPECT_EQ(result.outcome, ChannelResult::Outcome::NotConfigured);
        EXPECT_EQ(result.reason, reason);
    }
}

}  // namespace
}  // namespace corvane
