#include "tools/settings_transfer.h"

#include "core/errors.h"
#include "core/settings_table.h"
#include "core/text_rules.h"
#include "dns/dns_entry.h"
#include "protocol/dns_entry_fields.h"

namespace corvane {

namespace {

bool UnderKey(std::string_view path, std::string_view key) {
    return EqualsIgnoringCase(path, key) ||
           (path.size() > key.size() && StartsWithIgnoringCase(path, key) && path[key.size()] == '\\');
}

bool IsSettingsKey(std::string_view path) { return EqualsIgnoringCase(path, kSettingsKey); }

bool IsSecret(std::string_view path, std::string_view name) {
    if (IsSettingsKey(path)) return IsSecretRegistryValue(name);
    return UnderKey(path, dns::kDnsKey) && !EqualsIgnoringCase(path, dns::kDnsKey) && dns::IsSecretDnsValue(name);
}

const SettingRow* RowStoredAs(std::string_view name) {
    for (const SettingRow& row : kSettingsTable)
        if (!row.registryValue.empty() && EqualsIgnoringCase(row.registryValue, name)) return &row;
    return nullptr;
}

void ExportKey(const Hive& hive, const std::string& path, const DataProtector* opener, std::vector<RegFileKey>& out) {
    RegFileKey key{path, {}, {}};
    for (RegistryValue value : hive.EnumValues(path)) {
        if (IsSecret(path, value.name)) {
            if (!opener) {
                key.comments.push_back("\"" + value.name + "\" left out: a secret (corvane-reg export --with-secrets, as root)");
                continue;
            }
            if (value.type == ValueType::REG_BINARY) {
                const std::string plain = opener->Unprotect(value.data);
                if (plain.empty()) {
                    key.comments.push_back("\"" + value.name + "\" left out: this machine's key does not open it");
                    continue;
                }
                value = {value.name, ValueType::REG_SZ, StringValueData(plain)};
            }
        }
        key.values.push_back(std::move(value));
    }
    out.push_back(std::move(key));
    for (const std::string& sub : hive.EnumKeys(path)) ExportKey(hive, path + "\\" + sub, opener, out);
}

// Why a value of SOFTWARE\Corvane cannot be imported, or nothing; secret gets the clear text.
std::optional<std::string> SettingRefusal(const RegistryValue& value, const SettingContext& context, bool& secret) {
    const SettingRow* row = RowStoredAs(value.name);
    if (!row) return "not a setting Corvane keeps";
    secret = row->IsSecret();
    const bool text = value.type == ValueType::REG_SZ || value.type == ValueType::REG_EXPAND_SZ;
    std::string shown;
    switch (row->stored) {
        case StoredAs::Nothing:
            return "not a setting Corvane keeps";
        case StoredAs::Dword: {
            const auto number = value.type == ValueType::REG_DWORD ? DwordFromValueData(value.data) : std::nullopt;
            if (!number) return "a dword: value is expected";
            shown = std::to_string(*number);
            break;
        }
        case StoredAs::Protected:
            if (value.type == ValueType::REG_BINARY) return "a secret is imported as a quoted text";
            [[fallthrough]];
        case StoredAs::Text:
        case StoredAs::BooleanText:
            if (!text) return "a quoted text is expected";
            shown = StringFromValueData(value.data);
            break;
    }
    return RefusalOf(*row, shown, context);
}

}  // namespace

std::vector<RegFileKey> ExportKeys(const Hive& hive, std::string_view key, const DataProtector* opener) {
    std::vector<RegFileKey> out;
    const std::string path = NormalizeKeyPath(key);
    if (!hive.KeyExists(path)) throw CorvaneError("the key " + std::string(key) + " does not exist");
    ExportKey(hive, path, opener, out);
    return out;
}

std::vector<Hive::KeyWrite> CheckedImport(const std::vector<RegFileKey>& keys, const Hive& hive, DataProtector& protector) {
    SettingContext context;
    context.providerCount = hive.EnumValues(kProvidersKey).size();
    for (const RegFileKey& key : keys)
        if (EqualsIgnoringCase(key.path, kProvidersKey)) context.providerCount = key.values.size();

    std::vector<std::string> refusals;
    std::vector<Hive::KeyWrite> writes;
    for (const RegFileKey& key : keys) {
        if (!UnderKey(key.path, kSettingsKey) && !EqualsIgnoringCase(key.path, kInternationalKey)) {
            refusals.push_back("[" + key.path + "]: not a key of Corvane's");
            continue;
        }
        Hive::KeyWrite write{key.path, {}};
        for (RegistryValue value : key.values) {
            bool secret = IsSecret(key.path, value.name);
            if (IsSettingsKey(key.path)) {
                if (auto why = SettingRefusal(value, context, secret)) {
                    refusals.push_back(value.name + ": " + *why);
                    continue;
                }
            }
            if (secret && (value.type == ValueType::REG_SZ || value.type == ValueType::REG_EXPAND_SZ))
                value = {value.name, ValueType::REG_BINARY, protector.Protect(StringFromValueData(value.data))};
            write.values.push_back(std::move(value));
        }
        writes.push_back(std::move(write));
    }
    if (!refusals.empty()) {
        std::string text = "nothing imported:";
        for (const std::string& refusal : refusals) text += "\n  " + refusal;
        throw CorvaneError(text);
    }
    return writes;
}

}  // namespace corvane
