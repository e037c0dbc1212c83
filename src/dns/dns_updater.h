#pragma once
// Keeps every enabled DNS entry pointing at the current address: run after every check.
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dns/dns_client.h"
#include "dns/dns_entry.h"
#include "platform/event_log.h"

namespace corvane::dns {

// What the check found: an empty address is a lookup that failed (or, for IPv6, no watch).
struct CheckFacts {
    std::string ipv4;
    std::string ipv6;
    bool ipv6Watched = false;
};

// The result labels of corvane_dns_updates_total.
inline constexpr std::string_view kResultSuccess = "success";
inline constexpr std::string_view kResultRetry = "retry";
inline constexpr std::string_view kResultSuspended = "suspended";

struct RecordInfo {
    std::string entry, hostname, type, address;
};

class Updater {
public:
    struct Hooks {
        std::function<std::unique_ptr<RecordClient>(const Entry&)> makeClient;
        std::function<std::time_t()> now;
        std::function<void(EventType, const std::string&)> log;
    };

    Updater(Hive& hive, const DataProtector& protector, Hooks hooks);

    // After every check. Never throws: a failure is the entry's state and the event log's. The
    // entries run at once (up to 16), each on its own client.
    void AfterCheck(const CheckFacts& facts);
    // Sends the entry's records now, also when unchanged (and when suspended or waiting). The
    // answer, or a UserFault answer naming why nothing was sent.
    Answer UpdateNow(std::string_view name, const CheckFacts& facts);

    // corvane_dns_updates_total: (entry, result) -> count, since the start.
    std::map<std::pair<std::string, std::string>, unsigned long long> UpdateCounts() const;
    // corvane_dns_record_info: the records as last set, of the enabled entries.
    std::vector<RecordInfo> Records() const;

    // Drops what is known of an entry (after it was saved or removed): its next check starts
    // afresh, asking the server again and lifting a suspension.
    void Forget(std::string_view name);

    // The entry's condition for a listing: "suspended", "retrying", "" otherwise.
    std::string Condition(std::string_view name) const;

    static constexpr std::time_t kRefreshSeconds = 25 * 24 * 3600;
    static constexpr std::time_t kWarningSpacing = 3600;

private:
    struct Runtime {
        std::string fingerprint;  // a digest of the entry's settings
        std::unique_ptr<RecordClient> client;
        bool verified = false;  // the server was asked since the start or the last failure
        bool suspended = false;
        bool failing = false;
        bool othersTold = false;  // the warning about records beyond the first was given
        std::time_t notBefore = 0;
        std::time_t lastWarning = 0;
    };

    Answer Process(StoredEntry& stored, const CheckFacts& facts, bool forced);
    // Records what an answer means for the entry (state, event log, count); a success set `wanted`.
    Answer Settle(StoredEntry& stored, Runtime& runtime, const WantedAddresses& wanted, const Answer& answer);
    void Verify(const Entry& entry, Runtime& runtime, const WantedAddresses& sent);
    void Count(const std::string& entry, std::string_view result);
    void SaveState(const StoredEntry& stored);
    Runtime& RuntimeFor(const Entry& entry);

    Hive& hive_;
    const DataProtector& protector_;
    Hooks hooks_;
    mutable std::mutex mutex_;
    std::map<std::string, Runtime> runtime_;  // by lower-case entry name
    mutable std::mutex countsMutex_;  // the entries of a check are processed at once
    std::map<std::pair<std::string, std::string>, unsigned long long> counts_;
};

}  // namespace corvane::dns
