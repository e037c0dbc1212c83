// Dynu: dyndns2 at its own server, the IPv6 address in myipv6.
#include "providers/dns_provider.h"
#include "providers/dyndns2_style.h"

namespace corvane::dns {

namespace {

std::unique_ptr<RecordClient> MakeDynuClient(const Entry& entry, const HttpLimits& limits) {
    return MakeDyndns2StyleClient(entry, limits, {.ipv6 = Dyndns2Style::IPv6::Separate});
}

const DnsProvider kDynu{
    .name = "dynu",
    .title = "Dynu",
    .values = {{value::kHostname, "Hostname", "home.dynu.net", true},
               {value::kUsername, "User name", "your Dynu user name", true},
               {value::kPassword, "Password", "the account's, or its MD5 or SHA-256", true}},
    .defaultServer = "https://api.dynu.com",
    .rule = &NoFurtherRule,
    .makeClient = &MakeDynuClient,
    .kept = "everything but the address (set at Dynu)",
    .ipv6 = "yes: myip and myipv6 in one request",
};
const DnsProviders::Registration kDynuRegistered{kDynu};

}  // namespace

}  // namespace corvane::dns
