// Hurricane Electric's free DNS (dns.he.net): the dyndns2 request with the record's own key,
// the hostname as the user, one request per address.
#include "core/text_rules.h"
#include "providers/dns_provider.h"
#include "providers/dyndns2_style.h"

namespace corvane::dns {

namespace {

// "abuse" here means too frequent rather than blocked; an empty answer or an outage waits half an hour.
Answer HeAnswer(const Answer& answer) {
    if (EqualsIgnoringCase(answer.code, "abuse")) {
        return {AnswerKind::PassingFault, answer.code, "Hurricane Electric found the updates too frequent", std::chrono::minutes(10)};
    }
    if (answer.kind == AnswerKind::PassingFault) return WithWait(answer, std::chrono::minutes(30));
    return answer;
}

std::unique_ptr<RecordClient> MakeHeClient(const Entry& entry, const HttpLimits& limits) {
    return MakeDyndns2StyleClient(entry, limits,
                                  {.ipv6 = Dyndns2Style::IPv6::OwnCall, .userIsHostname = true, .adjust = &HeAnswer});
}

const DnsProvider kHe{
    .name = "he",
    .title = "Hurricane Electric (dns.he.net)",
    .values = {{value::kHostname, "Hostname", "home.example.org", true},
               {value::kPassword, "Dynamic DNS key", "the record's key, made in dns.he.net", true}},
    .defaultServer = "https://dyn.dns.he.net",
    .rule = &NoFurtherRule,
    .makeClient = &MakeHeClient,
    .kept = "TTL and the record's other settings (set in dns.he.net); the record must exist with dynamic DNS on",
    .ipv6 = "yes: a request of its own for the AAAA record",
};
const DnsProviders::Registration kHeRegistered{kHe};

}  // namespace

}  // namespace corvane::dns
