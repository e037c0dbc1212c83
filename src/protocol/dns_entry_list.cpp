#include "protocol/dns_entry_list.h"

#include <algorithm>

#include "core/text_rules.h"

namespace corvane::dns {

std::string ListedEntry::Get(std::string_view key) const {
    for (const auto& [n, v] : values) {
        if (EqualsIgnoringCase(n, key)) return v;
    }
    return {};
}

bool ListedEntry::HasSecret(std::string_view key) const {
    const std::string secrets = Get("Secrets");
    for (std::size_t start = 0; start <= secrets.size();) {
        const std::size_t comma = std::min(secrets.find(',', start), secrets.size());
        if (comma > start && EqualsIgnoringCase(std::string_view(secrets).substr(start, comma - start), key)) return true;
        start = comma + 1;
    }
    return false;
}

std::string ListedEntry::Addresses() const {
    std::string address = Get("LastAddress");
    if (const std::string v6 = Get("LastIPv6Address"); !v6.empty()) address += (address.empty() ? "" : " ") + v6;
    return address;
}

std::string ListedEntry::Result() const {
    const std::string result = Get("LastResult");
    if (const std::string problem = Get("Problem"); !problem.empty()) return "not used: " + problem;
    if (Get("Enabled") == "0") return "disabled" + (result.empty() ? "" : " (" + result + ")");
    if (const std::string condition = Get("Condition"); !condition.empty() && result.find(condition) == std::string::npos) {
        return condition + (result.empty() ? "" : ": " + result);
    }
    return result;
}

std::vector<ListedEntry> SplitDnsEntries(const NamedValues& reply) {
    std::vector<ListedEntry> entries;
    for (const auto& [name, value] : reply) {
        if (name == "Entry") {
            entries.push_back({value, {}});
        } else if (!entries.empty()) {
            entries.back().values.emplace_back(name, value);
        }
    }
    return entries;
}

}  // namespace corvane::dns
