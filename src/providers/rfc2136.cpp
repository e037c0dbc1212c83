// Dynamic updates (RFC 2136) signed with TSIG, to BIND, Knot or any primary server. The client
// (ldns) registers itself from the DNS library, so the form's users link no ldns.
#include "core/text_rules.h"
#include "providers/dns_provider.h"

namespace corvane::dns {

namespace {

std::string AlgorithmRule(const Entry& entry) {
    const std::string algorithm = AsciiLowerCase(entry.keyAlgorithm);
    if (algorithm != "hmac-sha256" && algorithm != "hmac-sha512") {
        return "the key algorithm \"" + entry.keyAlgorithm + "\" is not hmac-sha256 or hmac-sha512";
    }
    return {};
}

const DnsProvider kRfc2136{
    .name = "rfc2136",
    .title = "RFC 2136 server (BIND, Knot)",
    .values = {{value::kHostname, "Hostname", "home.example.org", true},
               {value::kServer, "Primary server", "ns1.example.org or ns1.example.org:53", true},
               {value::kZone, "Zone", "the hostname without its first label", false},
               {value::kKeyName, "Key name", "ddns-key", true},
               {value::kKeyAlgorithm, "Key algorithm", "hmac-sha256 (or hmac-sha512)", false},
               {value::kKeySecret, "Key secret", "base64, as tsig-keygen prints it", true}},
    .scheme = "",  // a DNS server, no URL
    .usesZone = true,
    .usesTTL = true,
    .ttlHint = "300",
    .canRead = true,
    .confirmsUpdate = true,
    .rule = &AlgorithmRule,
    .kept = "nothing: the RRset is replaced with the entry's TTL",
    .ipv6 = "yes: an AAAA RRset in the same signed update",
};
const DnsProviders::Registration kRfc2136Registered{kRfc2136};

}  // namespace

}  // namespace corvane::dns
