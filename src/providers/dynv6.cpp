// dynv6: dyndns2 at its own server, user "none" and the zone's HTTP token as the password.
// IPv4 only through this request.
#include "providers/dns_provider.h"
#include "providers/dyndns2_style.h"

namespace corvane::dns {

namespace {

std::unique_ptr<RecordClient> MakeDynv6Client(const Entry& entry, const HttpLimits& limits) {
    return MakeDyndns2StyleClient(entry, limits, {.fixedUser = "none", .secretIsToken = true});
}

const DnsProvider kDynv6{
    .name = "dynv6",
    .title = "dynv6",
    .values = {{value::kHostname, "Hostname", "home.dynv6.net", true},
               {value::kToken, "HTTP token", "the zone's HTTP token", true}},
    .defaultServer = "https://dynv6.com",
    .rule = &NoIPv6Rule,
    .makeClient = &MakeDynv6Client,
    .kept = "everything but the address (set at dynv6)",
    .ipv6 = "no (dynv6's dyndns2 request sets A records only)",
};
const DnsProviders::Registration kDynv6Registered{kDynv6};

}  // namespace

}  // namespace corvane::dns
