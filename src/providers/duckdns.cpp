// DuckDNS: one GET with the token in the query.
#include "providers/dns_provider.h"

#include "dns/dns_client.h"

namespace corvane::dns {

namespace {

class DuckDnsClient final : public RecordClient {
public:
    DuckDnsClient(const Entry& entry, const HttpLimits& limits) : entry_(entry), limits_(limits) {}
    bool CanRead() const override { return false; }
    RecordRead Read(RecordType) override { return {}; }

    Answer Update(const WantedAddresses& wanted) override {
        // Never an empty ip: the service would take the connection's address instead.
        HttpRequest request;
        request.url = WithoutFinalSlash(entry_.server) + "/update?domains=" + QueryValue(entry_.hostname) +
                      "&token=" + QueryValue(entry_.token);
        if (!wanted.ipv4.empty()) request.url += "&ip=" + QueryValue(wanted.ipv4);
        if (!wanted.ipv6.empty()) request.url += "&ipv6=" + QueryValue(wanted.ipv6);
        return WordAnswer(SendHttp(request, limits_));
    }

private:
    Entry entry_;
    HttpLimits limits_;
};

std::unique_ptr<RecordClient> MakeDuckDnsClient(const Entry& entry, const HttpLimits& limits) {
    return std::make_unique<DuckDnsClient>(entry, limits);
}

const DnsProvider kDuckDns{
    .name = "duckdns",
    .title = "DuckDNS",
    .values = {{value::kHostname, "Subdomain", "myhome (without .duckdns.org)", true},
               {value::kToken, "Token", "your account's token", true}},
    .defaultServer = "https://www.duckdns.org",
    .rule = &NoFurtherRule,
    .makeClient = &MakeDuckDnsClient,
    .kept = "nothing else to keep (DuckDNS has no TTL or other fields)",
    .ipv6 = "yes: ip= and ipv6= in one request",
};
const DnsProviders::Registration kDuckDnsRegistered{kDuckDns};

}  // namespace

}  // namespace corvane::dns
