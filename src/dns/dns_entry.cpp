#include "dns/dns_entry.h"

#include <array>
#include <charconv>

#include "core/errors.h"
#include "core/setting_rules.h"
#include "core/secret_memory.h"
#include "core/text_rules.h"
#include "providers/dns_provider.h"

namespace corvane::dns {

namespace {

std::string EntryKey(std::string_view name) { return std::string(kDnsKey) + "\\" + std::string(name); }

// The name becomes one registry subkey, so a backslash would reach into a deeper key. The limit of
// 64 counts bytes, so a name with multi-byte characters reaches it sooner.
bool ValidEntryName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (const char c : name) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters without this cast.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '\\' || c == '/') return false;
    }
    return true;
}

// The whole text must be decimal digits that fit 32 bits: "300" gives 300, while "300s", "-1",
// "4294967296" and an empty text give nothing.
std::optional<std::uint32_t> ParseNumber(std::string_view text) {
    std::uint32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return number;
}

// The entry's text of a value name; null for a number or an unknown name.
const std::string* TextOf(const Entry& e, std::string_view name) {
    const std::pair<std::string_view, const std::string*> texts[] = {
        {value::kHostname, &e.hostname}, {value::kServer, &e.server},   {value::kZone, &e.zone},
        {value::kUsername, &e.username}, {value::kPassword, &e.password}, {value::kToken, &e.token},
        {value::kKeyName, &e.keyName},   {value::kKeyAlgorithm, &e.keyAlgorithm}, {value::kKeySecret, &e.keySecret}};
    for (const auto& [known, text] : texts) {
        if (EqualsIgnoringCase(name, known)) return text;
    }
    return nullptr;
}

// What must be set for a provider; the first missing value's name, or empty.
std::string MissingValue(const DnsProvider& provider, const Entry& e) {
    for (const ProviderValue& field : provider.values) {
        const std::string* text = TextOf(e, field.value);
        if (field.required && text != nullptr && text->empty()) return std::string(field.value);
    }
    return {};
}

// The entry's values as name -> text; numbers as decimal text.
StoredEntry FromValues(std::string_view name, const std::vector<RegistryValue>& values, const DataProtector& protector) {
    StoredEntry stored;
    Entry& e = stored.entry;
    e.name = std::string(name);
    const auto problem = [&stored](std::string text) {
        if (stored.problem.empty()) stored.problem = std::move(text);
    };
    std::string protocol;
    for (const auto& v : values) {
        const bool text = v.type == ValueType::REG_SZ || v.type == ValueType::REG_EXPAND_SZ;
        std::string data;
        if (text) {
            data = StringFromValueData(v.data);
        } else if (v.type == ValueType::REG_BINARY && IsSecretDnsValue(v.name)) {
            data = protector.Unprotect(v.data);
            if (data.empty()) problem("the value " + v.name + " cannot be opened with this machine's key");
        } else if (v.type == ValueType::REG_DWORD && IsNumberDnsValue(v.name)) {
            const auto number = DwordFromValueData(v.data);
            if (!number) {
                problem("the value " + v.name + " is not a number");
                continue;
            }
            if (EqualsIgnoringCase(v.name, value::kTTL)) e.ttl = *number;
            if (EqualsIgnoringCase(v.name, value::kIPv4)) e.ipv4 = *number != 0;
            if (EqualsIgnoringCase(v.name, value::kIPv6)) e.ipv6 = *number != 0;
            if (EqualsIgnoringCase(v.name, value::kEnabled)) e.enabled = *number != 0;
            continue;
        } else {
            if (IsTextDnsValue(v.name) || IsNumberDnsValue(v.name)) {
                problem("the value " + v.name + " has the wrong type (" + ValueTypeName(v.type) + ")");
            }
            continue;
        }
        const auto& n = v.name;
        // Every setting reaches a header, a URL or a DNS name; one already in a hive is refused here too.
        if (const auto control = IsTextDnsValue(n) ? ControlCharacterIn(data) : std::nullopt) {
            problem("the value " + n + " holds a control character (" + *control + ")");
            continue;
        }
        if (EqualsIgnoringCase(n, value::kProtocol)) protocol = data;
        else if (EqualsIgnoringCase(n, value::kHostname)) e.hostname = data;
        else if (EqualsIgnoringCase(n, value::kServer)) e.server = data;
        else if (EqualsIgnoringCase(n, value::kZone)) e.zone = data;
        else if (EqualsIgnoringCase(n, value::kUsername)) e.username = data;
        else if (EqualsIgnoringCase(n, value::kPassword)) e.password = data;
        else if (EqualsIgnoringCase(n, value::kToken)) e.token = data;
        else if (EqualsIgnoringCase(n, value::kKeyName)) e.keyName = data;
        else if (EqualsIgnoringCase(n, value::kKeyAlgorithm)) e.keyAlgorithm = data.empty() ? e.keyAlgorithm : data;
        else if (EqualsIgnoringCase(n, value::kKeySecret)) e.keySecret = data;
        else if (EqualsIgnoringCase(n, value::kLastAddress)) stored.state.lastAddress = data;
        else if (EqualsIgnoringCase(n, value::kLastIPv6Address)) stored.state.lastIPv6Address = data;
        else if (EqualsIgnoringCase(n, value::kLastUpdate)) stored.state.lastUpdate = ParseUpdateTime(data);
        else if (EqualsIgnoringCase(n, value::kLastResult)) stored.state.lastResult = data;
        else if (IsNumberDnsValue(n)) {
            // A number written as text with corvane-reg is taken too.
            const auto number = ParseNumber(data);
            if (!number) {
                problem("the value " + n + " is not a number");
                continue;
            }
            if (EqualsIgnoringCase(n, value::kTTL)) e.ttl = *number;
            if (EqualsIgnoringCase(n, value::kIPv4)) e.ipv4 = *number != 0;
            if (EqualsIgnoringCase(n, value::kIPv6)) e.ipv6 = *number != 0;
            if (EqualsIgnoringCase(n, value::kEnabled)) e.enabled = *number != 0;
        }
    }
    const DnsProvider* provider = FindProvider(protocol);
    if (provider != nullptr) {
        e.protocol = std::string(provider->name);
    } else {
        problem(protocol.empty() ? "no protocol is set"
                                 : "the protocol \"" + protocol + "\" is not one of " + ProviderNames());
        return stored;
    }
    if (e.server.empty()) e.server = std::string(provider->defaultServer);
    if (e.zone.empty() && provider->usesZone) e.zone = DefaultZone(e.hostname);
    if (stored.problem.empty() && provider->rule != nullptr) {
        if (std::string broken = provider->rule(e); !broken.empty()) problem(std::move(broken));
    }
    if (stored.problem.empty()) {
        if (const std::string missing = MissingValue(*provider, e); !missing.empty()) problem("no " + missing + " is set");
    }
    return stored;
}

std::string BoundedResult(std::string_view result) {
    std::string line = Printable(result, result.size());
    if (line.size() <= kLastResultBytes) return line;
    std::size_t cut = kLastResultBytes - 3;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line.resize(cut);
    return line + "...";
}

}  // namespace



std::vector<StoredEntry> ReadEntries(const Hive& hive, const DataProtector& protector) {
    std::vector<StoredEntry> entries;
    for (const auto& name : hive.EnumKeys(kDnsKey)) {
        entries.push_back(FromValues(name, hive.EnumValues(EntryKey(name)), protector));
    }
    return entries;
}

// Finds the subkey in any letter case and goes on with the spelling in the hive, which also
// becomes the entry's name.
std::optional<StoredEntry> ReadEntry(const Hive& hive, const DataProtector& protector, std::string_view name) {
    for (const auto& existing : hive.EnumKeys(kDnsKey)) {
        if (EqualsIgnoringCase(existing, name)) return FromValues(existing, hive.EnumValues(EntryKey(existing)), protector);
    }
    return std::nullopt;
}

void WriteEntryState(Hive& hive, std::string_view name, const EntryState& state) {
    const std::string key = EntryKey(name);
    hive.WriteValue(key, value::kLastAddress, ValueType::REG_SZ, StringValueData(state.lastAddress));
    hive.WriteValue(key, value::kLastIPv6Address, ValueType::REG_SZ, StringValueData(state.lastIPv6Address));
    hive.WriteValue(key, value::kLastUpdate, ValueType::REG_SZ,
                    StringValueData(state.lastUpdate ? FormatUpdateTime(*state.lastUpdate) : std::string()));
    hive.WriteValue(key, value::kLastResult, ValueType::REG_SZ, StringValueData(BoundedResult(state.lastResult)));
}

std::string FormatUpdateTime(std::time_t when) {
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::optional<std::time_t> ParseUpdateTime(std::string_view text) {
    std::tm utc{};
    // strptime needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    const char* end = strptime(copy.c_str(), "%Y-%m-%dT%H:%M:%SZ", &utc);
    // Text left over after the final Z makes the whole time invalid.
    if (end == nullptr || *end != '\0') return std::nullopt;
    // timegm reads the fields as UTC; mktime would shift the time by the machine's zone.
    return timegm(&utc);
}

void SaveEntry(Hive& hive, DataProtector& protector, std::string_view name,
               const std::vector<std::pair<std::string, std::string>>& values, bool mustBeNew) {
    if (!ValidEntryName(name)) {
        throw CorvaneError("The DNS entry name \"" + std::string(name) +
                           "\" must be 1 to 64 characters without control characters, \\ or /.");
    }
    const auto existing = ReadEntry(hive, protector, name);
    if (mustBeNew && existing) throw CorvaneError("The DNS entry " + existing->entry.name + " exists already.");
    if (!mustBeNew && !existing) throw CorvaneError("There is no DNS entry " + std::string(name) + ".");
    const std::string keyName = existing ? existing->entry.name : std::string(name);
    const std::string key = EntryKey(keyName);

    std::vector<RegistryValue> stored = hive.EnumValues(key);
    for (const auto& [valueName, text] : values) {
        const bool known = IsTextDnsValue(valueName) || IsNumberDnsValue(valueName);
        if (!known) {
            throw CorvaneError(IsStateDnsValue(valueName) ? "The value " + valueName + " is kept by the service."
                                                          : "A DNS entry has no value " + valueName + ".");
        }
        std::erase_if(stored, [&](const RegistryValue& v) { return EqualsIgnoringCase(v.name, valueName); });
        if (text.empty()) continue;
        RegistryValue v;
        v.name = valueName;
        for (const auto canonical : kTextValues) {
            if (EqualsIgnoringCase(valueName, canonical)) v.name = std::string(canonical);
        }
        for (const auto canonical : kNumberValues) {
            if (EqualsIgnoringCase(valueName, canonical)) v.name = std::string(canonical);
        }
        if (IsSecretDnsValue(valueName)) {
            v.type = ValueType::REG_BINARY;
            v.data = protector.Protect(text);
        } else if (IsNumberDnsValue(valueName)) {
            const auto number = ParseNumber(text);
            if (!number) {
                throw CorvaneError("The DNS entry " + keyName + " cannot be saved: the value " + v.name +
                                   " is not a number (\"" + text + "\").");
            }
            v.type = ValueType::REG_DWORD;
            v.data = std::string(4, '\0');
            for (int i = 0; i < 4; ++i) v.data[i] = static_cast<char>((*number >> (8 * i)) & 0xFF);
        } else {
            v.type = ValueType::REG_SZ;
            v.data = StringValueData(text);
        }
        stored.push_back(std::move(v));
    }
    const StoredEntry checked = FromValues(keyName, stored, protector);
    if (!checked.problem.empty()) throw CorvaneError("The DNS entry " + keyName + " cannot be saved: " + checked.problem + ".");
    // New settings may name another record: what was set under the old ones proves nothing.
    if (existing && existing->entry.Fingerprint() != checked.entry.Fingerprint()) {
        std::erase_if(stored, [](const RegistryValue& v) {
            return EqualsIgnoringCase(v.name, value::kLastAddress) || EqualsIgnoringCase(v.name, value::kLastIPv6Address);
        });
    }
    hive.ReplaceValues(key, stored);
}

// Deletes under the spelling found in the hive and returns false when no entry matches.
bool RemoveEntry(Hive& hive, std::string_view name) {
    for (const auto& existing : hive.EnumKeys(kDnsKey)) {
        if (EqualsIgnoringCase(existing, name)) return hive.DeleteKey(EntryKey(existing));
    }
    return false;
}

}  // namespace corvane::dns
