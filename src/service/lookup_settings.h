#pragma once
// The hive values that steer the public-address lookups. None of them is one of the record's
// wire fields; unset, the service asks the one default page and trusts its reply as it is.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings_table.h"
#include "platform/registry.h"
#include "service/settings_store.h"

namespace corvane {

// The names, defaults and stored types of the values are rows of the settings table.

// A check tries at most this many pages: each costs at most its own time-outs, so a check
// stays far shorter than the interval between checks.
inline constexpr std::size_t kMaxLookupPages = 8;

struct LookupSettings {
    std::vector<std::string> pages;  // never empty
    bool strict = false;             // the reply must be exactly one address
    bool watchIPv6 = false;
    std::vector<std::string> ipv6Pages;  // never empty; always strict
    // Address sources; when there are any they replace the pages.
    std::vector<std::string> sources;
    unsigned quorum = 2;
};

// A check asks at most this many address sources.
inline constexpr std::size_t kMaxAddressSources = 16;

// The pages of a list value: URLs separated by blanks or line breaks, in order, at most
// kMaxLookupPages of them.
std::vector<std::string> SplitLookupPages(std::string_view text);

// Read at every check, so a change in the hive counts from the next check on. Never throws:
// an unreadable or mistyped value counts as unset.
LookupSettings ReadLookupSettings(const Hive& hive);

}  // namespace corvane
