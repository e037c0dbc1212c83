#pragma once
// The carrier table: built once from SOFTWARE\Corvane\Mobile Providers, read by any thread.
#include <mutex>
#include <string>

#include "core/text_rules.h"
#include "platform/registry.h"

namespace corvane {

class ProviderTable {
public:
    // Line 0 "N-1", then "name|gateway" per value in enumeration order; no lines when the key
    // is missing. A value that is not REG_SZ/REG_EXPAND_SZ throws RegistryError, keeping the
    // lines added before it.
    void LoadProviderTable(const Hive& hive);

    bool Loaded() const;
    // ProviderList as held; before the load, the empty list.
    StringList ProviderList() const;
    // The number of carriers (the lines after line 0); 0 before the load.
    std::size_t Count() const;
    // The gateway of provider position k: field 2 of line k + 1. ListIndexError(k + 1) for a
    // missing line, ListIndexError(1) for a line without "|".
    std::string GatewayFor(int k) const;

private:
    mutable std::mutex mutex_;
    bool loaded_ = false;
    StringList lines_;
};

}  // namespace corvane
