#include "service/dns_commands.h"

#include <algorithm>
#include <ctime>

#include "core/errors.h"
#include "core/service_name.h"
#include "dns/dns_updater.h"
#include "providers/dns_provider.h"
#include "platform/event_log.h"
#include "protocol/named_values.h"
#include "service/address_reply.h"

namespace corvane {

namespace {

// A lookup that is not strict takes the page's reply as it is: only a clean address goes on.
dns::CheckFacts FactsOf(const std::string& ipv4, const std::string& ipv6, bool watchIPv6) {
    // Text that StrictAddress turns down becomes an empty string, which stands for a failed
    // lookup. With watchIPv6 off the IPv6 text is not parsed at all, and the flag goes along so
    // that the two cases stay distinct.
    return {StrictAddress(ipv4, AddressFamily::IPv4).value_or(std::string()),
            watchIPv6 ? StrictAddress(ipv6, AddressFamily::IPv6).value_or(std::string()) : std::string(), watchIPv6};
}

dns::CheckFacts CurrentFacts(const ServiceContext& context) {
    // One snapshot supplies all three values, so the addresses and the flag belong to the same
    // state of the settings.
    const TServiceSettings settings = context.settings.Snapshot();
    return FactsOf(settings.PublicIPAddress, settings.PublicIPv6Address, settings.WatchPublicIPv6);
}

// A name that reads the same in a listing, a log line and a shell: no blanks, quotes or
// separators, nothing that looks like another key of the hive.
void CheckNewEntryName(const std::string& name) {
    constexpr std::size_t kLongest = 64;
    const auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == '_';
    };
    const bool startsWell = !name.empty() && allowed(name.front()) && name.front() != '.' && name.front() != '-' &&
                            name.front() != '_';
    if (startsWell && name.size() <= kLongest && std::all_of(name.begin(), name.end(), allowed)) return;
    throw CorvaneError("The DNS entry name \"" + Printable(name, kLongest) + "\" is refused: a name is 1 to " +
                       std::to_string(kLongest) +
                       " letters, digits, dots, hyphens or underscores, starting with a letter or a digit.");
}

void CheckRoomForEntry(const ServiceContext& context) {
    if (context.hive->EnumKeys(dns::kDnsKey).size() < kMaxDnsEntries) return;
    throw CorvaneError("There are " + std::to_string(kMaxDnsEntries) +
                       " DNS entries already, the most the service keeps: remove one before adding another.");
}

dns::Updater& Updater(ServiceContext& context) {
    if (!context.dns) throw CorvaneError("The DNS updater is not running.");
    return *context.dns;
}

}  // namespace

void StartDnsUpdater(ServiceContext& context) {
    dns::Updater::Hooks hooks;
    auto stop = context.stopping.get_token();
    hooks.makeClient = [stop](const dns::Entry& entry) {
        dns::HttpLimits limits;
        limits.stop = stop;
        return dns::MakeRecordClient(entry, limits);
    };
    hooks.now = [] { return std::time(nullptr); };
    hooks.log = [](EventType type, const std::string& text) { WriteEventLog(kServiceName, type, text); };
    context.dns = std::make_unique<dns::Updater>(*context.hive, *context.protector, std::move(hooks));
}

void UpdateDnsEntries(ServiceContext& context, const std::string& ipv4, const std::string& ipv6, bool watchIPv6) {
    if (context.dns) context.dns->AfterCheck(FactsOf(ipv4, ipv6, watchIPv6));
}

StringList BuildDnsEntryList(ServiceContext& context) {
    NamedValues values;
    // Each entry becomes a run of pairs that opens with Entry and closes with Secrets, Problem and
    // Condition; the stored values stand between them.
    for (const dns::StoredEntry& stored : dns::ReadEntries(*context.hive, *context.protector)) {
        const dns::Entry& e = stored.entry;
        values.emplace_back("Entry", e.name);
        // As stored: what the user set, without the defaults filled in.
        std::string secrets;
        for (const RegistryValue& v : context.hive->EnumValues(std::string(dns::kDnsKey) + "\\" + e.name)) {
            if (dns::IsSecretDnsValue(v.name)) {
                // Only the name of a secret goes into the reply, never its value: two secrets
                // named A and B give "A,B".
                secrets += (secrets.empty() ? "" : ",") + v.name;
            } else if (v.type == ValueType::REG_DWORD) {
                // Data that does not decode as a DWORD is listed as 0.
                values.emplace_back(v.name, std::to_string(DwordFromValueData(v.data).value_or(0)));
            } else if (v.type == ValueType::REG_SZ || v.type == ValueType::REG_EXPAND_SZ) {
                values.emplace_back(v.name, StringFromValueData(v.data));
            }
        }
        values.emplace_back("Secrets", secrets);
        values.emplace_back("Problem", stored.problem);
        values.emplace_back("Condition", context.dns ? context.dns->Condition(e.name) : std::string());
    }
    return NamedValueList(values);
}

void ApplyDnsEntryRequest(ServiceContext& context, const StringList& list) {
    const NamedValues values = ReadNamedValueList(list);
    if (values.size() < 2 || values[0].first != "Action" || values[1].first != "Entry") {
        throw CorvaneError("A DNS entry request starts with Action= and Entry=.");
    }
    const std::string& action = values[0].second;
    const std::string& name = values[1].second;
    const NamedValues settings(values.begin() + 2, values.end());
    if (action == "add") {
        CheckNewEntryName(name);
        CheckRoomForEntry(context);
    }
    if (action == "add" || action == "set") {
        dns::SaveEntry(*context.hive, *context.protector, name, settings, action == "add");
        Updater(context).Forget(name);
    } else if (action == "remove") {
        if (!dns::RemoveEntry(*context.hive, name)) throw CorvaneError("There is no DNS entry " + name + ".");
        Updater(context).Forget(name);
    } else if (action == "update") {
        const dns::Answer answer = Updater(context).UpdateNow(name, CurrentFacts(context));
        if (answer.kind != dns::AnswerKind::Success) throw CorvaneError(answer.code + ": " + answer.meaning);
    } else {
        throw CorvaneError("The DNS entry action \"" + action + "\" is not add, set, remove or update.");
    }
}

DnsMetrics ReadDnsMetrics(const ServiceContext& context) {
    DnsMetrics metrics;
    // The empty result makes MetricsText leave out both DNS families.
    if (!context.dns) return metrics;
    metrics.updates = context.dns->UpdateCounts();
    for (const auto& record : context.dns->Records()) {
        metrics.records.push_back({record.entry, record.hostname, record.type, record.address});
    }
    return metrics;
}

}  // namespace corvane
