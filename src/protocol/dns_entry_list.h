#pragma once
// The GetDnsEntries reply read back into entries, and the words its clients show for each.
#include <string>
#include <string_view>
#include <vector>

#include "protocol/named_values.h"

namespace corvane::dns {

struct ListedEntry {
    std::string name;
    NamedValues values;  // as the service sent them after "Entry=<name>"

    std::string Get(std::string_view key) const;  // any letter case; empty when not sent
    // Whether the service holds the secret of that value name (it never sends it).
    bool HasSecret(std::string_view key) const;
    // The record's addresses as last set: the IPv4 one, then the IPv6 one; empty when none.
    std::string Addresses() const;
    // What became of the entry: not used (and why), disabled, suspended or retrying, else the
    // last answer; empty before its first update.
    std::string Result() const;
};

std::vector<ListedEntry> SplitDnsEntries(const NamedValues& reply);

}  // namespace corvane::dns
