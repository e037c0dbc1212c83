// The dyndns2 update ("/nic/update") of Dyn and the services that speak it; the client the
// presets (noip, dynu, ovh, inwx, dynv6) and Hurricane Electric share.
#include "providers/dyndns2_style.h"

#include "providers/dns_provider.h"

namespace corvane::dns {

namespace {

class Dyndns2Client final : public RecordClient {
public:
    Dyndns2Client(const Entry& entry, const HttpLimits& limits, const Dyndns2Style& style)
        : entry_(entry), limits_(limits), style_(style) {}
    bool CanRead() const override { return false; }
    RecordRead Read(RecordType) override { return {}; }

    Answer Update(const WantedAddresses& wanted) override {
        if (style_.ipv6 == Dyndns2Style::IPv6::OwnCall) {
            Answer last = ClassifyAnswer("no reply");
            for (const std::string* address : {&wanted.ipv4, &wanted.ipv6}) {
                if (address->empty()) continue;
                last = Send("&myip=" + QueryValue(*address));
                if (last.kind != AnswerKind::Success) return last;
            }
            return last;
        }
        // Both families in one request: a service that misses one may take the connection's
        // address for it.
        std::string ip = QueryValue(wanted.ipv4);
        if (style_.ipv6 == Dyndns2Style::IPv6::Separate) {
            std::string query = "&myip=" + ip;
            if (!wanted.ipv6.empty()) query += "&myipv6=" + QueryValue(wanted.ipv6);
            return Send(query);
        }
        if (!wanted.ipv6.empty()) ip += (ip.empty() ? "" : ",") + QueryValue(wanted.ipv6);
        return Send("&myip=" + ip);
    }

private:
    Answer Send(const std::string& addresses) {
        HttpRequest request;
        request.url = WithoutFinalSlash(entry_.server) + std::string(style_.path) + "?" +
                      std::string(style_.firstParameters) + "hostname=" + QueryValue(entry_.hostname) + addresses;
        const std::string user = !style_.fixedUser.empty() ? std::string(style_.fixedUser)
                                 : style_.userIsHostname   ? entry_.hostname
                                                           : entry_.username;
        request.userPassword = user + ":" + (style_.secretIsToken ? entry_.token : entry_.password);
        if (!style_.userAgent.empty()) request.headers.push_back("User-Agent: " + std::string(style_.userAgent));
        const Answer answer = WordAnswer(SendHttp(request, limits_));
        return style_.adjust != nullptr ? style_.adjust(answer) : answer;
    }

    Entry entry_;
    HttpLimits limits_;
    Dyndns2Style style_;
};

std::unique_ptr<RecordClient> MakeDyndns2Client(const Entry& entry, const HttpLimits& limits) {
    return MakeDyndns2StyleClient(entry, limits, {});
}

const DnsProvider kDyndns2{
    .name = "dyndns2",
    .title = "Other dyndns2 service",
    .values = {{value::kHostname, "Hostname", "home.example.org", true},
               {value::kServer, "Update server", "dynupdate.no-ip.com", true},
               {value::kUsername, "User name", "your account's user name", true},
               {value::kPassword, "Password", "", true}},
    .rule = &NoFurtherRule,
    .makeClient = &MakeDyndns2Client,
    .kept = "everything but the address (the service's own settings)",
    .ipv6 = "yes: both addresses in one request (myip=v4,v6)",
};
const DnsProviders::Registration kDyndns2Registered{kDyndns2};

}  // namespace

std::unique_ptr<RecordClient> MakeDyndns2StyleClient(const Entry& entry, const HttpLimits& limits,
                                                     const Dyndns2Style& style) {
    return std::make_unique<Dyndns2Client>(entry, limits, style);
}

std::string NoIPv6Rule(const Entry& entry) {
    return entry.ipv6 ? "this provider keeps no AAAA record: switch IPv6 off" : std::string();
}

}  // namespace corvane::dns
