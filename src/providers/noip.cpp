// No-IP: dyndns2 at its own server, with the User-Agent form No-IP asks of every client.
#include "providers/dns_provider.h"
#include "providers/dyndns2_style.h"

namespace corvane::dns {

namespace {

// "Company NameOfProgram/OSVersion-ReleaseVersion maintainer-contact": a generic agent risks a block.
constexpr std::string_view kAgent = "Corvane CorvaneService/Linux-" CORVANE_VERSION " support@corvane.example";

std::unique_ptr<RecordClient> MakeNoIpClient(const Entry& entry, const HttpLimits& limits) {
    return MakeDyndns2StyleClient(entry, limits, {.userAgent = kAgent});
}

const DnsProvider kNoIp{
    .name = "noip",
    .title = "No-IP",
    .values = {{value::kHostname, "Hostname", "home.ddns.net", true},
               {value::kUsername, "DDNS key user name", "or the account's e-mail", true},
               {value::kPassword, "DDNS key password", "", true}},
    .defaultServer = "https://dynupdate.no-ip.com",
    .rule = &NoFurtherRule,
    .makeClient = &MakeNoIpClient,
    .kept = "everything but the address (set at No-IP)",
    .ipv6 = "yes: both addresses in one request (myip=v4,v6)",
};
const DnsProviders::Registration kNoIpRegistered{kNoIp};

}  // namespace

}  // namespace corvane::dns
