/*
 * Keeps the DNS records of the stored entries in step with the addresses a check found. Entries
 * are read anew from the hive for each run, while what must outlast a run (the client, a
 * suspension, the retry time, whether the server's record was read) stays in runtime_ under the
 * lower-case name. Process decides whether an update is needed and sends it; Settle turns the
 * answer into stored state, log lines, counts and the next retry time. mutex_ is held for a whole
 * run, and the counts and the log have locks of their own for the threads inside it.
 */
#include "dns/dns_updater.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <thread>

#include "core/address_scope.h"
#include "core/secret_memory.h"
#include "core/text_rules.h"
#include "providers/dns_provider.h"

namespace corvane::dns {

namespace {

// A BLAKE2b digest of a text, to tell a change of the settings without keeping them.
std::string Digest(std::string_view text) {
    std::string digest(crypto_generichash_BYTES, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()), digest.size(),
                       reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr, 0);
    return digest;
}

std::string Describe(const Entry& entry) { return "DNS entry " + entry.name + " (" + entry.hostname + ")"; }

std::string Reason(const Answer& answer) { return answer.code + ": " + answer.meaning; }

bool Holds(const std::vector<std::string>& addresses, const std::string& address) {
    return addresses.size() == 1 && EqualsIgnoringCase(addresses.front(), address);
}

std::string Joined(const std::vector<std::string>& addresses) {
    std::string text;
    for (const auto& a : addresses) text += (text.empty() ? "" : ", ") + a;
    return text.empty() ? "no address" : text;
}

}  // namespace

// The mutex sits behind a shared_ptr because a mutex cannot be copied, and this keeps the lambda
// copyable. It is not recursive, so the log hook must not log through the updater.
Updater::Updater(Hive& hive, const DataProtector& protector, Hooks hooks)
    : hive_(hive), protector_(protector), hooks_(std::move(hooks)) {
    // Entries run at once; their lines reach the log one at a time.
    hooks_.log = [log = std::move(hooks_.log), mutex = std::make_shared<std::mutex>()](EventType type,
                                                                                       const std::string& text) {
        std::lock_guard lock(*mutex);
        log(type, text);
    };
}

Updater::Runtime& Updater::RuntimeFor(const Entry& entry) {
    // Found without a change of the map while entries run at once (AfterCheck made each first).
    const std::string key = AsciiLowerCase(entry.name);
    const auto found = runtime_.find(key);
    Runtime& runtime = found != runtime_.end() ? found->second : runtime_[key];
    // A digest, not the text: the text holds the entry's secrets.
    std::string text = entry.Fingerprint();
    const std::string fingerprint = Digest(text);
    WipeSecret(text);
    // The client may hold a copy of the old entry, so it has to go along with the suspension and
    // the retry time; this is how changed settings lift a suspension.
    if (runtime.fingerprint != fingerprint) {
        // New values: a new start for the entry.
        runtime = Runtime{};
        runtime.fingerprint = fingerprint;
    }
    if (!runtime.client) runtime.client = hooks_.makeClient(entry);
    return runtime;
}

// Holds mutex_ until the last thread has ended, so UpdateNow, Forget and Condition wait for the
// whole run.
void Updater::AfterCheck(const CheckFacts& facts) {
    std::lock_guard lock(mutex_);
    std::vector<StoredEntry> entries;
    try {
        entries = ReadEntries(hive_, protector_);
    } catch (const std::exception& e) {
        // Returning before the clean-up keeps the runtimes, so a failed read does not lift
        // suspensions or retry times.
        hooks_.log(EventType::Warning, std::string("The DNS entries could not be read: ") + e.what());
        return;
    }
    // Entries removed since the last check leave nothing behind.
    std::erase_if(runtime_, [&entries](const auto& item) {
        return std::none_of(entries.begin(), entries.end(),
                            [&item](const StoredEntry& s) { return AsciiLowerCase(s.entry.name) == item.first; });
    });
    // The entries at once, each with its own runtime: one slow server costs its own exchanges'
    // deadlines, not every entry's after it.
    constexpr std::size_t kAtOnce = 16;
    std::vector<StoredEntry*> enabled;
    for (StoredEntry& stored : entries) {
        if (!stored.entry.enabled) continue;
        RuntimeFor(stored.entry);
        enabled.push_back(&stored);
    }
    // Each wave's jthreads are joined when the vector goes out of scope, so 40 entries run as 16,
    // 16 and 8, and the next wave starts after the slowest of the last. The join also means that
    // the entries and facts outlive the threads using them. Nothing may throw out of Process here,
    // since that would call std::terminate.
    for (std::size_t first = 0; first < enabled.size(); first += kAtOnce) {
        std::vector<std::jthread> wave;
        for (std::size_t i = first; i < std::min(first + kAtOnce, enabled.size()); ++i) {
            wave.emplace_back([this, stored = enabled[i], &facts] { Process(*stored, facts, false); });
        }
    }
}

// A forced run passes over suspension, retry time and the in-place test, but not over a problem in
// the settings or the address checks. It does not look at enabled either.
Answer Updater::UpdateNow(std::string_view name, const CheckFacts& facts) {
    std::lock_guard lock(mutex_);
    auto stored = ReadEntry(hive_, protector_, name);
    if (!stored) return {AnswerKind::UserFault, "missing", "there is no DNS entry " + std::string(name), {}};
    return Process(*stored, facts, true);
}

Answer Updater::Process(StoredEntry& stored, const CheckFacts& facts, bool forced) {
    const Entry& entry = stored.entry;
    Runtime& runtime = RuntimeFor(entry);
    const std::time_t now = hooks_.now();

    if (!stored.problem.empty()) {
        const Answer answer{AnswerKind::UserFault, "settings", stored.problem, {}};
        // The flag keeps this to one log line; after a change of settings RuntimeFor hands out a
        // fresh runtime and the line can come again.
        if (!runtime.suspended) {
            runtime.suspended = true;
            hooks_.log(EventType::Error, Describe(entry) + " is not used until its settings change: " + stored.problem);
        }
        return answer;
    }
    if (!forced && runtime.suspended) return {AnswerKind::UserFault, "suspended", "the entry is suspended", {}};
    if (!forced && now < runtime.notBefore) return {AnswerKind::PassingFault, "waiting", "the entry waits", {}};

    // A lookup that failed updates nothing: not even the other family, so a service that takes
    // both in one request never gets a half.
    WantedAddresses wanted;
    // When the check does not watch IPv6, an empty address is no failed lookup, so the entry goes
    // on with IPv4 alone.
    const bool keepsIPv6 = entry.ipv6 && facts.ipv6Watched;
    if ((entry.ipv4 && facts.ipv4.empty()) || (keepsIPv6 && facts.ipv6.empty())) {
        return {AnswerKind::PassingFault, "no address", "the check found no address", {}};
    }
    if (entry.ipv4) wanted.ipv4 = facts.ipv4;
    if (keepsIPv6) wanted.ipv6 = facts.ipv6;
    // An address no one outside can reach would point the name at nothing.
    for (const std::string* address : {&wanted.ipv4, &wanted.ipv6}) {
        const auto notPublic = address->empty() ? std::nullopt : NotPublicReason(*address);
        if (!notPublic) continue;
        const std::string why = Printable(*address, 64) + " is not a public address (" + *notPublic + ")";
        if (now - runtime.lastWarning >= kWarningSpacing) {
            hooks_.log(EventType::Warning, Describe(entry) + " is not updated: " + why + ".");
            runtime.lastWarning = now;
        }
        if (stored.state.lastResult != "not sent: " + why) {
            stored.state.lastResult = "not sent: " + why;
            SaveState(stored);
        }
        return {AnswerKind::PassingFault, "not public", why, {}};
    }
    if (wanted.ipv4.empty() && wanted.ipv6.empty()) {
        return {AnswerKind::UserFault, "no record", "the entry keeps neither an A nor an AAAA record", {}};
    }

    bool stateChanged = false;
    if (runtime.client->CanRead() && !runtime.verified) {
        // At the start and after a failure, the server's record is the truth.
        for (const auto& [type, address, last] :
             {std::tuple{RecordType::A, wanted.ipv4, &stored.state.lastAddress},
              std::tuple{RecordType::AAAA, wanted.ipv6, &stored.state.lastIPv6Address}}) {
            if (address.empty()) continue;
            const RecordRead read = runtime.client->Read(type);
            if (read.answer.kind != AnswerKind::Success) return Settle(stored, runtime, wanted, read.answer);
            if (read.othersLeft > 0 && !runtime.othersTold) {
                hooks_.log(EventType::Warning,
                           Describe(entry) + ": the server holds " + std::to_string(read.othersLeft + 1) + " " +
                               std::string(RecordTypeName(type)) + " records for the name; only the first is updated, "
                               "the others keep their addresses until you delete them.");
                runtime.othersTold = true;
            }
            // None or several records give an empty text, which differs from the wanted address,
            // so the update below is sent.
            const std::string held = read.addresses.size() == 1 ? read.addresses.front() : std::string();
            if (*last != held) {
                *last = held;
                stateChanged = true;
            }
        }
        // Set only after each wanted family was read; a failed read returns above and leaves it
        // false.
        runtime.verified = true;
    }

    const bool refreshDue = stored.state.lastUpdate && now - *stored.state.lastUpdate >= kRefreshSeconds;
    const bool v4InPlace = wanted.ipv4.empty() || EqualsIgnoringCase(stored.state.lastAddress, wanted.ipv4);
    const bool v6InPlace = wanted.ipv6.empty() || EqualsIgnoringCase(stored.state.lastIPv6Address, wanted.ipv6);
    if (!forced && !refreshDue && v4InPlace && v6InPlace) {
        // A correction from the read is saved here because this path does not reach Settle, which
        // saves in each of its cases.
        if (stateChanged) {
            stored.state.lastResult = "in place";
            SaveState(stored);
        }
        return ClassifyAnswer("nochg");
    }
    // At least one address is left, since both in place returned above. A client that cannot read
    // gets both, as does a forced or refresh update.
    if (runtime.client->CanRead() && !forced && !refreshDue) {
        // Records of their own: only the one that differs is sent.
        if (v4InPlace) wanted.ipv4.clear();
        if (v6InPlace) wanted.ipv6.clear();
    }
    return Settle(stored, runtime, wanted, runtime.client->Update(wanted));
}

Answer Updater::Settle(StoredEntry& stored, Runtime& runtime, const WantedAddresses& wanted, const Answer& answer) {
    const Entry& entry = stored.entry;
    const std::time_t now = hooks_.now();
    switch (answer.kind) {
    case AnswerKind::Success: {
        if (!wanted.ipv4.empty()) stored.state.lastAddress = wanted.ipv4;
        if (!wanted.ipv6.empty()) stored.state.lastIPv6Address = wanted.ipv6;
        stored.state.lastUpdate = now;
        stored.state.lastResult = answer.code;
        if (runtime.failing) hooks_.log(EventType::Information, Describe(entry) + " is updated again.");
        runtime.failing = false;
        runtime.suspended = false;
        runtime.notBefore = 0;
        std::string set;
        if (!wanted.ipv4.empty()) set += "A " + wanted.ipv4;
        if (!wanted.ipv6.empty()) set += std::string(set.empty() ? "" : ", ") + "AAAA " + wanted.ipv6;
        hooks_.log(EventType::Information, Describe(entry) + " set to " + set + " (" + answer.code + ").");
        Count(entry.name, kResultSuccess);
        SaveState(stored);
        if (const DnsProvider* provider = FindProvider(entry.protocol); provider != nullptr && provider->confirmsUpdate)
            Verify(entry, runtime, wanted);
        break;
    }
    case AnswerKind::UserFault:
        // Later checks stop at this flag. A forced update still goes through, and its success
        // clears it.
        runtime.suspended = true;
        stored.state.lastResult = "suspended: " + answer.code;
        hooks_.log(EventType::Error, Describe(entry) + " is suspended until its settings change: " + Reason(answer));
        Count(entry.name, kResultSuspended);
        SaveState(stored);
        break;
    case AnswerKind::PassingFault:
        // A timeout may hide an update that did arrive, so a client that can read asks for the
        // server's record before the next attempt.
        runtime.verified = false;
        // With a wait of 300, unforced checks in the next 300 seconds return "waiting".
        runtime.notBefore = now + static_cast<std::time_t>(answer.wait.count());
        stored.state.lastResult = "retrying: " + answer.code;
        // The first failure is always logged, later ones only at the spacing; failing is set after
        // this test for that reason.
        if (!runtime.failing || now - runtime.lastWarning >= kWarningSpacing) {
            hooks_.log(EventType::Warning, Describe(entry) + " could not be updated, tried again at a later check: " +
                                               Reason(answer));
            runtime.lastWarning = now;
        }
        runtime.failing = true;
        Count(entry.name, kResultRetry);
        SaveState(stored);
        break;
    }
    return answer;
}

// Only reports: it sends nothing and leaves Settle's success as it is. Clearing verified makes the
// next check read the record, and a difference there leads to a new update.
void Updater::Verify(const Entry& entry, Runtime& runtime, const WantedAddresses& sent) {
    for (const auto& [type, address] : {std::pair{RecordType::A, sent.ipv4}, std::pair{RecordType::AAAA, sent.ipv6}}) {
        if (address.empty()) continue;
        const RecordRead read = runtime.client->Read(type);
        if (read.answer.kind == AnswerKind::Success && Holds(read.addresses, address)) continue;
        // Asked again at the next check rather than sent again now.
        runtime.verified = false;
        const std::string seen =
            read.answer.kind == AnswerKind::Success ? Joined(read.addresses) : "no answer (" + Reason(read.answer) + ")";
        hooks_.log(EventType::Warning, Describe(entry) + ": after the update the server answers " + seen + " for the " +
                                           std::string(RecordTypeName(type)) + " record instead of " + address + ".");
    }
}

// Has a mutex of its own because the threads count while AfterCheck holds mutex_; taking that one
// here would deadlock. It also lets UpdateCounts answer during a run.
void Updater::Count(const std::string& entry, std::string_view result) {
    std::lock_guard lock(countsMutex_);
    ++counts_[{entry, std::string(result)}];
}

// A failed write costs only the saved state: the exception ends here, since it could otherwise
// leave a thread's function.
void Updater::SaveState(const StoredEntry& stored) {
    try {
        WriteEntryState(hive_, stored.entry.name, stored.state);
    } catch (const std::exception& e) {
        hooks_.log(EventType::Warning, Describe(stored.entry) + ": its state could not be saved: " + e.what());
    }
}

std::map<std::pair<std::string, std::string>, unsigned long long> Updater::UpdateCounts() const {
    std::lock_guard lock(countsMutex_);
    return counts_;
}

// Built from the stored state, not the runtimes, and without mutex_, so it does not wait for a
// running check. What ReadEntries throws goes to the caller.
std::vector<RecordInfo> Updater::Records() const {
    std::vector<RecordInfo> records;
    for (const StoredEntry& stored : ReadEntries(hive_, protector_)) {
        if (!stored.entry.enabled || !stored.problem.empty()) continue;
        if (!stored.state.lastAddress.empty() && stored.entry.ipv4) {
            records.push_back({stored.entry.name, stored.entry.hostname, "A", stored.state.lastAddress});
        }
        if (!stored.state.lastIPv6Address.empty() && stored.entry.ipv6) {
            records.push_back({stored.entry.name, stored.entry.hostname, "AAAA", stored.state.lastIPv6Address});
        }
    }
    return records;
}

void Updater::Forget(std::string_view name) {
    std::lock_guard lock(mutex_);
    runtime_.erase(AsciiLowerCase(name));
}

// Suspended wins when both flags are set. An empty text stands for an unknown entry as well as a
// working one.
std::string Updater::Condition(std::string_view name) const {
    std::lock_guard lock(mutex_);
    const auto found = runtime_.find(AsciiLowerCase(name));
    if (found == runtime_.end()) return {};
    if (found->second.suspended) return "suspended";
    if (found->second.failing) return "retrying";
    return {};
}

}  // namespace corvane::dns
