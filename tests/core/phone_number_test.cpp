/*
 * Checks the two steps a phone number goes through: PhoneNumberDigits strips what people type
 * around the digits, and PhoneNumberProblem judges the result. The last test reaches the same
 * judgement through the settings row and RefusalOf.
 */
#include "core/phone_number.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/settings_table.h"

namespace corvane {
namespace {

TEST(PhoneNumber, WrittenAsPeopleWriteItBecomesTenDigits) {
    struct Case {
        const char* typed;
        const char* digits;
    };
    // Parentheses, spaces, tabs, dots and dashes are dropped first, then the country code:
    // "1-555-010-0100" becomes 15550100100, eleven digits, and loses its leading 1. A plus sign
    // goes only together with that 1, so +44 keeps it.
    for (const Case& c : {
             Case{"5550100100", "5550100100"},
             Case{"(555) 010-0100", "5550100100"},
             Case{"555.010.0100", "5550100100"},
             Case{"555 010\t0100", "5550100100"},
             Case{"+1 555 010 0100", "5550100100"},
             Case{"+1 (555) 010-0100", "5550100100"},
             Case{"1-555-010-0100", "5550100100"},
             Case{"15550100100", "5550100100"},
             // A 1 is a country code only before ten digits: ten digits starting with 1 stay.
             Case{"1555010010", "1555010010"},
             // Anything but the separators stays, so the refusal can show it.
             Case{"+44 7700 900123", "+447700900123"},
             Case{"555-CALL-NOW", "555CALLNOW"},
             Case{"", ""},
         }) {
        EXPECT_EQ(PhoneNumberDigits(c.typed), c.digits) << c.typed;
    }
}

TEST(PhoneNumber, OnlyTenDigitsOrNoneAreTaken) {
    struct Case {
        const char* number;
        std::optional<std::string> problem;
    };
    // Empty means no number and is accepted. Digits alone get the message that counts them;
    // another character brings the one about country codes.
    for (const Case& c : {
             Case{"5550100100", std::nullopt},
             Case{"", std::nullopt},
             Case{"12345", "The phone number is 10 digits, not 5: '12345'"},
             Case{"55501001001", "The phone number is 10 digits, not 11: '55501001001'"},
             Case{"+447700900123",
                  "The phone number is 10 digits (the carrier gateways take no country code but +1), not "
                  "'+447700900123'"},
             Case{"555CALLNOW",
                  "The phone number is 10 digits (the carrier gateways take no country code but +1), not "
                  "'555CALLNOW'"},
         }) {
        EXPECT_EQ(PhoneNumberProblem(c.number), c.problem) << c.number;
    }
}

// The checked saves, corvanectl and the window judge the stored number by its row's rule.
TEST(PhoneNumber, TheSettingsRowRefusesWhatIsNotTenDigits) {
    const SettingRow& row = *FindSetting("SMSTextPhoneNumber");
    EXPECT_EQ(RefusalOf(row, "5550100100"), std::nullopt);
    EXPECT_EQ(RefusalOf(row, ""), std::nullopt);
    // The refusal quotes the value as it was given, with the spaces that PhoneNumberDigits would
    // have removed.
    EXPECT_EQ(RefusalOf(row, "+44 7700 9"),
              "The phone number is 10 digits (the carrier gateways take no country code but +1), not '+44 7700 9'");
}

}  // namespace
}  // namespace corvane
