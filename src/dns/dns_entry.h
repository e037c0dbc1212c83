#pragma once
// The DNS names kept pointing at the current address: one subkey of SOFTWARE\Corvane\DNS per
// name, its settings and the state the service keeps beside them.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data_protection.h"
#include "platform/registry.h"
#include "protocol/dns_entry_fields.h"

namespace corvane::dns {

inline constexpr std::string_view kDnsKey = "SOFTWARE\\Corvane\\DNS";

struct Entry {
    std::string name;  // the subkey's name
    Protocol protocol = Protocol::Dyndns2;
    std::string hostname;
    std::string server;  // with the protocol's default filled in
    std::string zone;    // with the default filled in
    std::string username;
    std::string password;
    std::string token;
    std::string keyName;
    std::string keyAlgorithm = "hmac-sha256";
    std::string keySecret;
    std::uint32_t ttl = kDefaultTTL;
    bool ipv4 = true;
    bool ipv6 = false;
    bool enabled = true;

    // The secrets are wiped with the entry: it lives only while it is used.
    ~Entry();

    // Every setting (secrets included) in one text: a changed value gives another text.
    std::string Fingerprint() const;
};

struct EntryState {
    std::string lastAddress;
    std::string lastIPv6Address;
    std::optional<std::time_t> lastUpdate;
    std::string lastResult;
};

// An entry as stored; problem names what is wrong with it (empty when it can be used).
struct StoredEntry {
    Entry entry;
    EntryState state;
    std::string problem;
};

// Every subkey of SOFTWARE\Corvane\DNS, in the hive's order. Never throws for a bad value: it
// becomes the entry's problem. A secret stored protected is opened with the protector; a plain
// REG_SZ is taken as it is.
std::vector<StoredEntry> ReadEntries(const Hive& hive, const DataProtector& protector);
std::optional<StoredEntry> ReadEntry(const Hive& hive, const DataProtector& protector, std::string_view name);

// Writes the four state values of one entry, nothing else.
void WriteEntryState(Hive& hive, std::string_view name, const EntryState& state);

// "2026-12-17T03:55:00Z" and back.
std::string FormatUpdateTime(std::time_t when);
std::optional<std::time_t> ParseUpdateTime(std::string_view text);

// The zone of a hostname when none is set: the name without its first label.
std::string DefaultZone(std::string_view hostname);

// Checks and saves one entry from NAME=VALUE pairs (value names in any letter case): a new entry
// or changes to an existing one (an empty value removes a setting). Secrets are stored
// protected. The state values cannot be set. Throws CorvaneError with a clear text.
void SaveEntry(Hive& hive, DataProtector& protector, std::string_view name,
               const std::vector<std::pair<std::string, std::string>>& values, bool mustBeNew);
bool RemoveEntry(Hive& hive, std::string_view name);

}  // namespace corvane::dns
