// FreeDNS (freedns.afraid.org), its v2 sync URL: one GET with the record's own token in the
// path. An AAAA record has a token of its own, so an entry keeps one family.
#include "providers/dns_provider.h"
#include "providers/record_api.h"

namespace corvane::dns {

namespace {

constexpr std::string_view kServer = "https://sync.afraid.org";
constexpr std::string_view kIPv6Server = "https://v6.sync.afraid.org";

class FreeDnsClient final : public RecordClient {
public:
    FreeDnsClient(const Entry& entry, const HttpLimits& limits) : entry_(entry), limits_(limits) {}
    bool CanRead() const override { return false; }
    RecordRead Read(RecordType) override { return {}; }

    Answer Update(const WantedAddresses& wanted) override {
        const bool v6 = wanted.ipv4.empty();
        // The v6 host sees the IPv6 source address; a Server of the user's own serves both.
        const std::string server = v6 && entry_.server == kServer ? std::string(kIPv6Server) : entry_.server;
        HttpRequest request;
        request.url = WithoutFinalSlash(server) + "/u/" + QueryValue(entry_.token) +
                      "/?address=" + QueryValue(v6 ? wanted.ipv6 : wanted.ipv4);
        const HttpReply reply = SendHttp(request, limits_);
        if (reply.status != 200) return FailedAnswer(reply);
        const std::string said = AsciiLowerCase(reply.body);
        if (said.starts_with("updated ") || said.starts_with("no ip change detected")) return Succeeded(reply);
        return {AnswerKind::UserFault, "freedns refused", "FreeDNS refused the update: " + ProviderText(reply.body), {}};
    }

private:
    Entry entry_;
    HttpLimits limits_;
};

std::unique_ptr<RecordClient> MakeFreeDnsClient(const Entry& entry, const HttpLimits& limits) {
    return std::make_unique<FreeDnsClient>(entry, limits);
}

std::string OneFamilyRule(const Entry& entry) {
    if (entry.ipv4 && entry.ipv6) {
        return "a FreeDNS AAAA record has a token of its own: keep it in a second entry (IPv4=0 IPv6=1)";
    }
    return {};
}

const DnsProvider kFreeDns{
    .name = "freedns",
    .title = "FreeDNS (afraid.org)",
    .values = {{value::kHostname, "Hostname", "home.mooo.com", true},
               {value::kToken, "Update token", "the part after /u/ of the host's sync URL", true}},
    .defaultServer = kServer,
    .rule = &OneFamilyRule,
    .makeClient = &MakeFreeDnsClient,
    .kept = "TTL and the record's other settings (only the address is sent); the record must exist",
    .ipv6 = "an entry of its own with the AAAA record's token (sent to v6.sync.afraid.org)",
};
const DnsProviders::Registration kFreeDnsRegistered{kFreeDns};

}  // namespace

}  // namespace corvane::dns
