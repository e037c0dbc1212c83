// OVH DynHost: dyndns2 at OVH's server with system=dyndns and the DynHost login. IPv4 only (its
// IPv6 support is not confirmed).
#include "providers/dns_provider.h"
#include "providers/dyndns2_style.h"

namespace corvane::dns {

namespace {

std::unique_ptr<RecordClient> MakeOvhClient(const Entry& entry, const HttpLimits& limits) {
    return MakeDyndns2StyleClient(entry, limits, {.firstParameters = "system=dyndns&"});
}

const DnsProvider kOvh{
    .name = "ovh",
    .title = "OVH DynHost",
    .values = {{value::kHostname, "Hostname", "home.example.org", true},
               {value::kUsername, "DynHost login", "example.org-home", true},
               {value::kPassword, "DynHost password", "", true}},
    .defaultServer = "https://www.ovh.com",
    .rule = &NoIPv6Rule,
    .makeClient = &MakeOvhClient,
    .kept = "everything but the address; the DynHost entry must be made in the OVH manager first",
    .ipv6 = "no",
};
const DnsProviders::Registration kOvhRegistered{kOvh};

}  // namespace

}  // namespace corvane::dns
