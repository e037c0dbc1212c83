/*
 * Builds the lookup settings of one check from the hive. ReadText and ReadSwitch turn read errors
 * into unset values, PagesOr splits a list and supplies the default page, and ReadLookupSettings
 * combines them, keeping nothing between calls.
 */
#include "service/lookup_settings.h"

#include <exception>
#include <optional>

#include "service/check_settings.h"

namespace corvane {

namespace {

std::optional<std::string> ReadText(const Hive& hive, std::string_view name) {
    try {
        auto value = hive.ReadValue(kSettingsKey, name);
        if (value && (value->type == ValueType::REG_SZ || value->type == ValueType::REG_EXPAND_SZ))
            return StringFromValueData(value->data);
    } catch (const std::exception&) {
        // An unreadable hive leaves the value at its default; the lookup reports its own failures.
    }
    return std::nullopt;
}

bool ReadSwitch(const Hive& hive, std::string_view name) {
    try {
        return ReadDwordSetting(hive, name).value_or(0) != 0;
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<std::string> PagesOr(const std::optional<std::string>& text, const char* fallback) {
    std::vector<std::string> pages = text ? SplitLookupPages(*text) : std::vector<std::string>{};
    // Text of blanks alone splits into no pages, so it gets the fallback just as an unset value
    // does.
    if (pages.empty()) pages.emplace_back(fallback);
    return pages;
}

}  // namespace

std::vector<std::string> SplitLookupPages(std::string_view text) {
    constexpr std::string_view kSeparators = " \t\r\n";
    std::vector<std::string> pages;
    std::size_t start = text.find_first_not_of(kSeparators);
    while (start != std::string_view::npos && pages.size() < kMaxLookupPages) {
        std::size_t end = text.find_first_of(kSeparators, start);
        // For "u1 u2", end is 2, so the first page is "u1" and start moves to 3; there end is
        // npos, which takes the rest and ends the loop.
        pages.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        start = end == std::string_view::npos ? end : text.find_first_not_of(kSeparators, end);
    }
    return pages;
}

LookupSettings ReadLookupSettings(const Hive& hive) {
    LookupSettings settings;
    settings.pages = PagesOr(ReadText(hive, kPublicIPLookupURLValue), kDefaultPublicIPLookupURL);
    // Several pages force strict whatever the switch holds, so the pages must be read first.
    settings.strict = ReadSwitch(hive, kPublicIPLookupStrictValue) || settings.pages.size() > 1;
    settings.watchIPv6 = ReadSwitch(hive, kWatchPublicIPv6Value);
    settings.ipv6Pages = PagesOr(ReadText(hive, kPublicIPv6LookupURLValue), kDefaultPublicIPv6LookupURL);
    return settings;
}

}  // namespace corvane
