// Amazon Route 53: the RRset read by name and type (to keep its TTL), then an UPSERT in a change
// batch; every request signed with AWS Signature V4 by libcurl.
#include "providers/dns_provider.h"
#include "providers/record_api.h"

namespace corvane::dns {

namespace {

// The API version appears in the path and again in the XML namespace below; the two belong
// together and have to change together.
constexpr std::string_view kApi = "/2013-04-01";
constexpr std::string_view kNamespace = "https://route53.amazonaws.com/doc/2013-04-01/";

// The value of every <tag> in order.
std::vector<std::string> XmlElements(const std::string& xml, const std::string& tag) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (;;) {
        const auto open = xml.find("<" + tag + ">", at);
        if (open == std::string::npos) break;
        const auto from = open + tag.size() + 2;
        const auto close = xml.find("</" + tag + ">", from);
        if (close == std::string::npos) break;
        out.push_back(xml.substr(from, close - from));
        // Goes on from the closing tag, which cannot match the opening one because of its slash.
        // An element left unclosed ends the search and keeps the values found so far.
        at = close;
    }
    return out;
}

// Trailing dots are dropped before comparing, so "home.example.org." and "Home.example.org" are
// the same name.
bool SameName(std::string a, std::string b) {
    while (!a.empty() && a.back() == '.') a.pop_back();
    while (!b.empty() && b.back() == '.') b.pop_back();
    return EqualsIgnoringCase(a, b);
}

// Speaks XML, so it has its own Call and Failure in place of the shared JSON ones, while Read and
// Update still come from the base class. Find hands Set the current TTL through found.kept.
class Route53Client final : public FindThenSetClient {
public:
    using FindThenSetClient::FindThenSetClient;

private:
    // Here the entry's zone is the hosted zone's ID and not a domain name. That is why this class
    // uses the full hostname throughout and never Relative().
    std::string ZonePath() const { return std::string(kApi) + "/hostedzone/" + QueryValue(entry_.zone) + "/rrset"; }

    FoundRecord Find(RecordType type) override {
        // The query in canonical order (sorted by name): libcurl 7.88 signs it as it stands.
        const HttpReply reply = Call("GET", ZonePath() + "?maxitems=1&name=" + QueryValue(AbsoluteName(entry_.hostname)) +
                                                "&type=" + std::string(RecordTypeName(type)),
                                     "");
        FoundRecord found;
        if (reply.status != 200) {
            found.answer = Failure(reply);
            return found;
        }
        found.answer = Succeeded(reply);
        // The listing starts at the name: the set found is another one's when its name or type differs.
        const std::string set = XmlElement(reply.body, "ResourceRecordSet");
        // If home.example.org has only an AAAA set and A is asked for, the listing can start with
        // that AAAA set. It must count as no record, or its TTL and addresses would be taken for
        // those of A. The answer stays a success with exists false.
        if (set.empty() || !SameName(XmlElement(set, "Name"), entry_.hostname) || XmlElement(set, "Type") != RecordTypeName(type)) {
            return found;
        }
        found.exists = true;
        // Kept as text, just as it was read. A set without a TTL element leaves it empty, and Set
        // then falls back to the entry's TTL.
        found.kept = {{"ttl", XmlElement(set, "TTL")}};
        // Searched within the one set and not the whole body, so values from elsewhere in the
        // reply cannot get in.
        found.addresses = XmlElements(set, "Value");
        return found;
    }

    // UPSERT creates or replaces, so both cases send the same request and found serves only to
    // choose the TTL.
    Answer Set(RecordType type, const FoundRecord& found, const std::string& address) override {
        const std::string kept = found.exists ? found.kept.value("ttl", "") : std::string();
        // The whole set is replaced, TTL included, so the old one has to be sent again. With 60
        // found and 300 in the entry, 60 is sent; with no record found, 300.
        const std::string ttl = kept.empty() ? std::to_string(entry_.ttl) : kept;
        const std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ChangeResourceRecordSetsRequest xmlns=\"" +
                                 std::string(kNamespace) +
                                 "\"><ChangeBatch><Changes><Change><Action>UPSERT</Action><ResourceRecordSet><Name>" +
                                 AbsoluteName(entry_.hostname) + "</Name><Type>" + std::string(RecordTypeName(type)) +
                                 "</Type><TTL>" + ttl + "</TTL><ResourceRecords><ResourceRecord><Value>" + address +
                                 "</Value></ResourceRecord></ResourceRecords></ResourceRecordSet></Change></Changes>"
                                 "</ChangeBatch></ChangeResourceRecordSetsRequest>";
        const HttpReply reply = Call("POST", ZonePath(), body);
        // PENDING until every Route 53 server has it; the read-back at the next start sees it.
        return reply.status == 200 ? Succeeded(reply) : Failure(reply);
    }

    HttpReply Call(const std::string& method, const std::string& path, std::string body) {
        HttpRequest request;
        request.method = method;
        request.url = Url(path);
        // Added headers are signed too.
        if (!body.empty()) request.headers.push_back("Content-Type: application/xml");
        request.body = std::move(body);
        // libcurl takes the signing credentials from the user and password: the access key ID, a
        // colon, the secret key.
        request.userPassword = entry_.username + ":" + entry_.password;
        // The parts are libcurl's two provider names, the region and the service. Route 53 is a
        // global service whose requests are signed for us-east-1.
        request.awsSigV4 = "aws:amz:us-east-1:route53";
        return SendHttp(request, limits_);
    }

    static Answer Failure(const HttpReply& reply) {
        std::string code = XmlElement(reply.body, "Code");
        std::string message = XmlElement(reply.body, "Message");
        // This error has its own root element, with attributes and no Code inside. The search
        // therefore leaves out the closing bracket, which XmlElement would insist on.
        if (reply.body.find("<InvalidChangeBatch") != std::string::npos) code = "InvalidChangeBatch";
        Answer answer = FailedAnswer(reply, message);
        // Without a code from Route 53, the status or transport alone decides.
        if (code.empty()) return answer;
        answer.code = "route53 " + code;
        // These two pass by themselves. They have to be tested before the 4xx branch below, which
        // would otherwise blame the user when they arrive with a 400.
        if (code == "Throttling" || code == "PriorRequestNotComplete") {
            answer.kind = AnswerKind::PassingFault;
            answer = WithWait(answer, std::chrono::seconds(10));
        } else if (code == "RequestExpired" || code == "InvalidSignatureException") {
            // A signature carries the time of signing, so a wrong clock can spoil it. The kind
            // stays as FailedAnswer chose it, because this branch keeps the 4xx one from running.
            answer.meaning += "; check this computer's clock";
        } else if (reply.status >= 400 && reply.status <= 499) {
            // Any other coded 4xx, such as a 403 for an unknown access key, is the user's to mend.
            answer.kind = AnswerKind::UserFault;
        }
        return answer;
    }
};

std::unique_ptr<RecordClient> MakeRoute53Client(const Entry& entry, const HttpLimits& limits) {
    return std::make_unique<Route53Client>(entry, limits);
}

// usesZone is not set and no in-zone rule is asked for: the zone value is an ID, so the hostname
// cannot be checked against it.
const DnsProvider kRoute53{
    .name = "route53",
    .title = "Amazon Route 53",
    .values = {{value::kHostname, "Hostname", "home.example.org", true},
               {value::kZone, "Hosted zone ID", "Z0123456789ABCDEFGHIJ", true},
               {value::kUsername, "Access key ID", "AKIA...", true},
               {value::kPassword, "Secret access key", "", true}},
    .defaultServer = "https://route53.amazonaws.com",
    .usesTTL = true,
    .ttlHint = "300",
    .canRead = true,
    .rule = &NoFurtherRule,
    .makeClient = &MakeRoute53Client,
    .kept = "TTL (read and sent back in the UPSERT); a missing RRset is created",
    .ipv6 = "yes: an AAAA RRset of its own",
};
const DnsProviders::Registration kRoute53Registered{kRoute53};

}  // namespace

}  // namespace corvane::dns
