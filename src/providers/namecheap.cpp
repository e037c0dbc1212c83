// Namecheap's Dynamic DNS: one GET with the domain's Dynamic DNS password in the query; an XML
// answer whose ErrCount says whether it took. IPv4 only.
#include "providers/dns_provider.h"
#include "providers/dyndns2_style.h"
#include "providers/record_api.h"

namespace corvane::dns {

namespace {

// Sends the address without looking at the record first. CanRead is false and Read gives an empty
// result, so all that is learned of the record comes from the reply to Update.
class NamecheapClient final : public RecordClient {
public:
    NamecheapClient(const Entry& entry, const HttpLimits& limits) : entry_(entry), limits_(limits) {}
    bool CanRead() const override { return false; }
    RecordRead Read(RecordType) override { return {}; }

    Answer Update(const WantedAddresses& wanted) override {
        // The name is sent relative to the domain: home.example.org in example.org gives "home".
        // The domain itself gives an empty name, which goes out as "@".
        const std::string host = RelativeName(entry_.hostname, entry_.zone);
        HttpRequest request;
        request.url = WithoutFinalSlash(entry_.server) + "/update?host=" + QueryValue(host.empty() ? "@" : host) +
                      "&domain=" + QueryValue(entry_.zone) + "&password=" + QueryValue(entry_.password) +
                      "&ip=" + QueryValue(wanted.ipv4);
        const HttpReply reply = SendHttp(request, limits_);
        // The answer says utf-16 and is UTF-8: read as bytes.
        const std::string errors = XmlElement(reply.body, "ErrCount");
        // Without a 200 and an ErrCount there is no verdict on the update. Status 0 is left to
        // HttpAnswer; another status, or a 200 lacking ErrCount, is classed as "no reply" with its
        // code set to the status, such as "HTTP 503". Both get a wait of five minutes.
        if (reply.status != 200 || errors.empty()) {
            Answer answer = reply.status == 0 ? HttpAnswer(reply) : ClassifyAnswer("no reply");
            if (reply.status != 0) answer.code = "HTTP " + std::to_string(reply.status);
            return WithWait(answer, std::chrono::minutes(5));
        }
        if (errors == "0") {
            // The address it set, when it says one, is the one sent.
            const std::string set = XmlElement(reply.body, "IP");
            // A reply that names no address counts as success. One that names another address than
            // wanted.ipv4 is a mismatch, even though ErrCount was 0.
            return set.empty() || set == wanted.ipv4 ? Succeeded(reply) : ClassifyAnswer("mismatch");
        }
        // Err1 is looked for inside the errors element only. If either is missing the text is
        // empty, and the message goes out without Namecheap's words.
        const std::string said = XmlElement(XmlElement(reply.body, "errors"), "Err1");
        return {AnswerKind::UserFault, "namecheap error",
                "Namecheap refused the update: " + ProviderText(said) +
                    " (is the host record there with Dynamic DNS on, and the password the domain's Dynamic DNS password?)",
                {}};
    }

private:
    // Copies, so the client does not depend on the caller's entry and limits staying alive.
    Entry entry_;
    HttpLimits limits_;
};

std::string NamecheapRule(const Entry& entry) {
    std::string problem = NoIPv6Rule(entry);
    return problem.empty() ? InZoneRule(entry) : problem;
}

std::unique_ptr<RecordClient> MakeNamecheapClient(const Entry& entry, const HttpLimits& limits) {
    return std::make_unique<NamecheapClient>(entry, limits);
}

const DnsProvider kNamecheap{
    .name = "namecheap",
    .title = "Namecheap Dynamic DNS",
    .values = {{value::kHostname, "Hostname", "home.example.org", true},
               {value::kZone, "Domain", "the hostname without its first label", false},
               {value::kPassword, "Dynamic DNS password", "Advanced DNS, Dynamic DNS (not the account's password)", true}},
    .defaultServer = "https://dynamicdns.park-your-domain.com",
    .usesZone = true,
    .rule = &NamecheapRule,
    .makeClient = &MakeNamecheapClient,
    .kept = "TTL and the record's other settings (only the address is sent); the host record must exist",
    .ipv6 = "no (Namecheap's Dynamic DNS sets A records only)",
};
const DnsProviders::Registration kNamecheapRegistered{kNamecheap};

}  // namespace

}  // namespace corvane::dns
