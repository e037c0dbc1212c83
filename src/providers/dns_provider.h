#pragma once
// A DNS provider: everything the programs know of one way to keep a name pointing home. Each
// provider is one file of this folder that registers its descriptor; the service, the desktop's
// form, corvanectl, the man pages, the README's table and the tests all read the registry.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin_registry.h"
#include "dns/dns_entry_settings.h"

namespace corvane {
struct HttpLimits;
}

namespace corvane::dns {

class RecordClient;
using HttpLimits = corvane::HttpLimits;

// One value a provider takes, in the order its form shows them (TTL and the IPv4/IPv6/Enabled
// switches aside). Whether it is secret follows from its name (IsSecretDnsValue): secrets are
// stored protected whatever provider takes them.
struct ProviderValue {
    std::string_view value{};  // its value name
    std::string_view label{};  // what the provider calls it
    std::string_view hint{};   // the default, or an example of what to type
    bool required = false;
};

using ClientMaker = std::unique_ptr<RecordClient> (*)(const Entry& entry, const HttpLimits& limits);
// The provider's own rule over settings that passed the common checks: the problem, or "".
using EntryRule = std::string (*)(const Entry& entry);

struct DnsProvider {
    std::string_view name{};   // what the Protocol value holds
    std::string_view title{};  // what the form's list shows
    std::vector<ProviderValue> values{};
    std::string_view defaultServer{};         // empty: the user must give one
    std::string_view scheme = "https://";   // put before a server typed without one; empty: a DNS server
    bool usesZone = false;                  // an empty Zone is the hostname without its first label
    bool usesTTL = false;                   // new records take the entry's TTL
    std::string_view ttlHint{};               // what the TTL field shows when empty (usesTTL)
    bool canRead = false;                   // the record can be read back from the server
    bool confirmsUpdate = false;            // read back after every update
    EntryRule rule = nullptr;
    ClientMaker makeClient = nullptr;       // null: registered by a library of its own (DnsClientMaker)
    // For the README's table and the man pages.
    std::string_view kept{};  // what an update leaves as it was
    std::string_view ipv6{};  // how the AAAA record is kept
};

using DnsProviders = PluginRegistry<DnsProvider>;

// A client made in a library of its own, for a provider whose client needs what the others'
// users must not link (rfc2136's ldns).
struct DnsClientMaker {
    std::string_view name{};
    ClientMaker make = nullptr;
};
using DnsClientMakers = PluginRegistry<DnsClientMaker>;

// The provider of a name in any letter case; null when none has it.
const DnsProvider* FindProvider(std::string_view name);
// The provider of a name; throws CorvaneError "the protocol "x" is not one of ..." otherwise.
const DnsProvider& ProviderNamed(std::string_view name);
// "a, b, c and d": every provider's name, for help and error texts.
std::string ProviderNames();

// Common rules.
std::string NoFurtherRule(const Entry& entry);
// For a provider that names the record relative to the zone: a hostname outside it would be
// taken for the zone itself.
std::string InZoneRule(const Entry& entry);

// A server as a person types it ("dynupdate.no-ip.com", "127.0.0.1:8081") as the entry stores
// it (the provider's scheme put in front); a whole address is taken as it is. ServerForForm is
// the way back: a server made by ServerFromForm, or any whole address without blanks around it,
// is made again from what the form shows.
std::string ServerFromForm(const DnsProvider& provider, std::string_view typed);
std::string ServerForForm(const DnsProvider& provider, std::string_view stored);

// The one secret the provider needs first (the last secret of its form).
std::string_view MainSecretOf(const DnsProvider& provider);

// The client for an entry: its provider's maker, else one registered apart. Null when neither
// exists (a build that left the provider's client out).
std::unique_ptr<RecordClient> MakeRecordClient(const Entry& entry, const HttpLimits& limits);

}  // namespace corvane::dns
