// INWX: dyndns2 at its own server with the DynDNS account, myip and myipv6 in one request. INWX
// sets the A record to 127.0.0.1 when no IPv4 address comes, and removes the AAAA record when no
// IPv6 address comes: the entry always keeps IPv4.
#include "providers/dns_provider.h"
#include "providers/dyndns2_style.h"

namespace corvane::dns {

namespace {

std::unique_ptr<RecordClient> MakeInwxClient(const Entry& entry, const HttpLimits& limits) {
    return MakeDyndns2StyleClient(entry, limits, {.ipv6 = Dyndns2Style::IPv6::Separate});
}

std::string KeepsIPv4Rule(const Entry& entry) {
    return entry.ipv4 ? std::string() : "INWX sets the A record to 127.0.0.1 without an IPv4 address: keep IPv4 on";
}

const DnsProvider kInwx{
    .name = "inwx",
    .title = "INWX",
    .values = {{value::kHostname, "Hostname", "home.example.org", true},
               {value::kUsername, "DynDNS user name", "the DynDNS account's, not the INWX login", true},
               {value::kPassword, "DynDNS password", "", true}},
    .defaultServer = "https://dyndns.inwx.com",
    .rule = &KeepsIPv4Rule,
    .makeClient = &MakeInwxClient,
    .kept = "everything but the addresses; the AAAA record is removed unless the entry keeps IPv6",
    .ipv6 = "yes: myip and myipv6 in one request (the AAAA record is made when missing)",
};
const DnsProviders::Registration kInwxRegistered{kInwx};

}  // namespace

}  // namespace corvane::dns
