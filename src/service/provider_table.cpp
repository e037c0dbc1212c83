/*
 * Reads the carriers from the hive into a list of text lines and hands out copies under a mutex.
 * The list is built outside the lock and moved in whole, so readers never see it half filled.
 */
#include "service/provider_table.h"

#include <utility>

#include "core/errors.h"

namespace corvane {

void ProviderTable::LoadProviderTable(const Hive& hive) {
    StringList lines;
    // Whatever was built before a failure stays, as the table's contract asks.
    auto publish = [&] {
        std::lock_guard lock(mutex_);
        lines_ = std::move(lines);
        loaded_ = true;
    };
    try {
        if (hive.KeyExists(kProvidersKey)) {
            std::vector<RegistryValue> values = hive.EnumValues(kProvidersKey);
            // Three values give "2" here. A key without values gives "-1", and Count() is then 0,
            // as this line is not a carrier.
            lines.push_back(std::to_string(static_cast<long long>(values.size()) - 1));
            for (const RegistryValue& value : values) {
                if (value.type != ValueType::REG_SZ && value.type != ValueType::REG_EXPAND_SZ)
                    throw RegistryError("Invalid data type for '" + value.name + "'");
                lines.push_back(value.name + "|" + StringFromValueData(value.data));
            }
        }
    } catch (...) {
        publish();
        throw;
    }
    publish();
}

bool ProviderTable::Loaded() const {
    std::lock_guard lock(mutex_);
    return loaded_;
}

StringList ProviderTable::ProviderList() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::size_t ProviderTable::Count() const {
    std::lock_guard lock(mutex_);
    return lines_.empty() ? 0 : lines_.size() - 1;
}

std::string ProviderTable::GatewayFor(int k) const {
    std::string line;
    {
        std::lock_guard lock(mutex_);
        line = ListAt(lines_, static_cast<long long>(k) + 1);
    }
    return ListAt(Split('|', line), 1);
}

}  // namespace corvane
