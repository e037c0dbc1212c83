#include "service/lookup_settings.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <optional>

namespace corvane {

namespace {

// An unreadable hive or a mistyped value leaves the value unset; the lookup reports its own
// failures.
std::optional<std::string> ReadOrUnset(const Hive& hive, std::string_view name) {
    try {
        return ReadStoredSetting(hive, *FindSetting(name));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool ReadSwitch(const Hive& hive, std::string_view name) {
    const std::string text = ReadOrUnset(hive, name).value_or(std::string(FindSetting(name)->loadsEmptyAs));
    return !text.empty() && text != "0";
}

// The pages of a list value; the row's default when it names none.
std::vector<std::string> PagesOf(const Hive& hive, std::string_view name) {
    const std::optional<std::string> text = ReadOrUnset(hive, name);
    std::vector<std::string> pages = text ? SplitLookupPages(*text) : std::vector<std::string>{};
    if (pages.empty()) pages.emplace_back(FindSetting(name)->loadsEmptyAs);
    return pages;
}

}  // namespace

std::vector<std::string> SplitLookupPages(std::string_view text) {
    const std::vector<std::string_view> words = Words(text, kMaxLookupPages);
    return {words.begin(), words.end()};
}

LookupSettings ReadLookupSettings(const Hive& hive) {
    LookupSettings settings;
    settings.pages = PagesOf(hive, kPublicIPLookupURLValue);
    settings.strict = ReadSwitch(hive, kPublicIPLookupStrictValue) || settings.pages.size() > 1;
    settings.watchIPv6 = ReadSwitch(hive, kWatchPublicIPv6Value);
    settings.ipv6Pages = PagesOf(hive, kPublicIPv6LookupURLValue);
    if (const auto sources = ReadOrUnset(hive, source_setting::kSources)) {
        for (std::string_view word : Words(*sources, kMaxAddressSources)) settings.sources.emplace_back(word);
    }
    const std::string quorum = ReadOrUnset(hive, source_setting::kQuorum)
                                   .value_or(std::string(FindSetting(source_setting::kQuorum)->loadsEmptyAs));
    settings.quorum = static_cast<unsigned>(std::max(1L, std::strtol(quorum.c_str(), nullptr, 10)));
    return settings;
}

}  // namespace corvane
