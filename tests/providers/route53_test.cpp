#include <sodium.h>

#include <algorithm>

#include "core/text_rules.h"
#include "providers/provider_cases.h"

namespace corvane::test {
namespace {

constexpr const char* kKeyId = "AKIDEXAMPLE";
constexpr const char* kSecret = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEZ";
const Values kEntry{{"Hostname", "www.example.com"}, {"Zone", "Z123ABC"}, {"Username", kKeyId}, {"Password", kSecret}};

std::string Hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

std::string Sha256Hex(const std::string& data) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    return Hex(digest, sizeof digest);
}

std::string Hmac(const std::string& key, const std::string& data) {
    crypto_auth_hmacsha256_state state;
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    crypto_auth_hmacsha256_final(&state, mac);
    return std::string(reinterpret_cast<const char*>(mac), sizeof mac);
}

std::string After(const std::string& text, const std::string& key) {
    const auto at = text.find(key);
    if (at == std::string::npos) return {};
    const auto from = at + key.size();
    return text.substr(from, text.find_first_of(", ", from) - from);
}

// Recomputes the request's Signature V4 as Route 53 does, from what arrived.
void ExpectSignedAsAwsChecks(const PageRequest& r) {
    const std::string auth = r.Header("Authorization");
    ASSERT_TRUE(auth.starts_with("AWS4-HMAC-SHA256 ")) << auth;
    const std::string credential = After(auth, "Credential=");
    const std::string signedHeaders = After(auth, "SignedHeaders=");
    const std::string signature = After(auth, "Signature=");
    const std::string date = r.Header("X-Amz-Date");
    ASSERT_EQ(date.size(), 16u) << date;
    const std::string scope = date.substr(0, 8) + "/us-east-1/route53/aws4_request";
    EXPECT_EQ(credential, std::string(kKeyId) + "/" + scope);
    EXPECT_EQ((";" + signedHeaders + ";").find(";expect;"), std::string::npos) << "signs a header it does not send";
    for (const char* needed : {"host", "x-amz-date"}) {
        EXPECT_NE((";" + signedHeaders + ";").find(std::string(";") + needed + ";"), std::string::npos) << signedHeaders;
    }
    if (!r.body.empty()) {
        EXPECT_NE(signedHeaders.find("content-type"), std::string::npos);
    }
    // The query arrives in canonical order: what was signed is what AWS recomputes.
    const auto question = r.path.find('?');
    const std::string path = r.path.substr(0, question);
    const std::string query = question == std::string::npos ? std::string() : r.path.substr(question + 1);
    std::vector<std::string> pairs;
    for (const std::string& p : Split('&', query)) {
        if (!p.empty()) pairs.push_back(p);
    }
    std::vector<std::string> sorted = pairs;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(pairs, sorted) << "query not in canonical order: " << query;
    std::string canonicalQuery;
    for (const auto& p : sorted) canonicalQuery += (canonicalQuery.empty() ? "" : "&") + p;
    std::string headers;
    for (const std::string& name : Split(';', signedHeaders)) {
        headers += name + ":" + std::string(TrimBlanks(r.Header(name))) + "\n";
    }
    const std::string canonical = r.method + "\n" + path + "\n" + canonicalQuery + "\n" + headers + "\n" + signedHeaders +
                                  "\n" + Sha256Hex(r.body);
    const std::string toSign = "AWS4-HMAC-SHA256\n" + date + "\n" + scope + "\n" + Sha256Hex(canonical);
    const std::string key =
        Hmac(Hmac(Hmac(Hmac(std::string("AWS4") + kSecret, date.substr(0, 8)), "us-east-1"), "route53"), "aws4_request");
    const std::string mac = Hmac(key, toSign);
    EXPECT_EQ(signature, Hex(reinterpret_cast<const unsigned char*>(mac.data()), mac.size())) << canonical;
}

const std::string kList =
    R"(<?xml version="1.0"?><ListResourceRecordSetsResponse xmlns="https://route53.amazonaws.com/doc/2013-04-01/"><ResourceRecordSets><ResourceRecordSet><Name>www.example.com.</Name><Type>A</Type><TTL>3600</TTL><ResourceRecords><ResourceRecord><Value>192.0.2.1</Value></ResourceRecord></ResourceRecords></ResourceRecordSet></ResourceRecordSets><IsTruncated>true</IsTruncated><MaxItems>1</MaxItems></ListResourceRecordSetsResponse>)";
const std::string kOther =
    R"(<ListResourceRecordSetsResponse><ResourceRecordSets><ResourceRecordSet><Name>xyz.example.com.</Name><Type>A</Type><TTL>60</TTL><ResourceRecords><ResourceRecord><Value>192.0.2.9</Value></ResourceRecord></ResourceRecords></ResourceRecordSet></ResourceRecordSets></ListResourceRecordSetsResponse>)";
const std::string kChanged =
    R"(<ChangeResourceRecordSetsResponse><ChangeInfo><Id>/change/C2682N5HXP0BZ4</Id><Status>PENDING</Status></ChangeInfo></ChangeResourceRecordSetsResponse>)";

std::string Upsert(const std::string& type, const std::string& ttl, const std::string& value) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ChangeResourceRecordSetsRequest "
           "xmlns=\"https://route53.amazonaws.com/doc/2013-04-01/\"><ChangeBatch><Changes><Change><Action>UPSERT</Action>"
           "<ResourceRecordSet><Name>www.example.com.</Name><Type>" + type + "</Type><TTL>" + ttl +
           "</TTL><ResourceRecords><ResourceRecord><Value>" + value +
           "</Value></ResourceRecord></ResourceRecords></ResourceRecordSet></Change></Changes></ChangeBatch>"
           "</ChangeResourceRecordSetsRequest>";
}
std::string Error(const std::string& code, const std::string& message) {
    return "<ErrorResponse><Error><Type>Sender</Type><Code>" + code + "</Code><Message>" + message +
           "</Message></Error><RequestId>r</RequestId></ErrorResponse>";
}
Expected List(const std::string& type, PageReply reply) {
    return {"GET", "/2013-04-01/hostedzone/Z123ABC/rrset?maxitems=1&name=www.example.com.&type=" + type, {}, "", std::move(reply)};
}
Expected Post(const std::string& body, PageReply reply) {
    return {"POST", "/2013-04-01/hostedzone/Z123ABC/rrset", {"Content-Type: application/xml"}, body, std::move(reply)};
}

TEST(Route53, Cases) {
    const std::vector<ProviderCase> cases{
        {.title = "the UPSERT keeps the RRset's TTL",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {List("A", Reply(200, kList)), Post(Upsert("A", "3600", "203.0.113.7"), Reply(200, kChanged))}},
        {.title = "a listing that starts at another name means none: created with the entry's TTL",
         .values = kEntry,
         .wanted = {"", "2001:db8::7"},
         .exchanges = {List("AAAA", Reply(200, kOther)), Post(Upsert("AAAA", "300", "2001:db8::7"), Reply(200, kChanged))}},
        {.title = "the RRset is read back", .values = kEntry, .exchanges = {List("A", Reply(200, kList))}, .readOnly = true,
         .addresses = {"192.0.2.1"}},
        {.title = "a refused signature stops",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {List("A", Reply(403, Error("SignatureDoesNotMatch", "The request signature we calculated does not match")))},
         .kind = dns::AnswerKind::UserFault,
         .code = "route53 SignatureDoesNotMatch"},
        {.title = "an unknown hosted zone stops",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {List("A", Reply(404, Error("NoSuchHostedZone", "No hosted zone found with ID: Z123ABC")))},
         .kind = dns::AnswerKind::UserFault,
         .meaningHas = "No hosted zone found"},
        {.title = "an invalid change batch stops with its message",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {List("A", Reply(200, kList)),
                       Post(Upsert("A", "3600", "203.0.113.7"),
                            Reply(400, "<InvalidChangeBatch><Messages><Message>bad value</Message></Messages></InvalidChangeBatch>"))},
         .kind = dns::AnswerKind::UserFault,
         .code = "route53 InvalidChangeBatch"},
        {.title = "throttling is tried again",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {List("A", Reply(400, Error("Throttling", "Rate exceeded")))},
         .kind = dns::AnswerKind::PassingFault,
         .code = "route53 Throttling",
         .wait = std::chrono::seconds(10)},
        {.title = "a change still in progress is tried again",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {List("A", Reply(200, kList)),
                       Post(Upsert("A", "3600", "203.0.113.7"), Reply(400, Error("PriorRequestNotComplete", "wait")))},
         .kind = dns::AnswerKind::PassingFault},
        {.title = "a server error is tried again",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {List("A", Reply(503, ""))},
         .kind = dns::AnswerKind::PassingFault,
         .code = "HTTP 503"},
    };
    ASSERT_EQ(sodium_init() >= 0, true);
    RunProviderCases("route53", "", cases, {kSecret}, ExpectSignedAsAwsChecks);
}

}  // namespace
}  // namespace corvane::test
