// The dyndns2 update ("/nic/update") of No-IP, Dyn, Dynu, deSEC and the like; and DuckDNS.
#include "dns/dns_client.h"

#include "core/text_rules.h"

namespace corvane::dns {

namespace {

// The first word of the answer's first line: the dyndns2 and DuckDNS answers start with it.
std::string FirstWord(const std::string& body) {
    const std::vector<std::string_view> words = Words(body, 1);
    return words.empty() ? std::string() : std::string(words.front());
}

// The body decides when the service sent one (its errors come with HTTP 200); the status decides
// otherwise.
Answer BodyAnswer(const HttpReply& reply) {
    const std::string word = FirstWord(reply.body);
    if (reply.status == 0) return HttpAnswer(reply);
    if (reply.status >= 200 && reply.status <= 299 && !word.empty()) return ClassifyAnswer(word);
    if (reply.status >= 200 && reply.status <= 299) return ClassifyAnswer("no reply");
    return HttpAnswer(reply);
}

class Dyndns2Client final : public RecordClient {
public:
    Dyndns2Client(const Entry& entry, const HttpLimits& limits) : entry_(entry), limits_(limits) {}
    bool CanRead() const override { return false; }
    RecordRead Read(RecordType) override { return {}; }

    Answer Update(const WantedAddresses& wanted) override {
        // Both families in one request: a service that misses one may take the connection's
        // address for it.
        std::string ip = QueryValue(wanted.ipv4);
        if (!wanted.ipv6.empty()) ip += (ip.empty() ? "" : ",") + QueryValue(wanted.ipv6);
        HttpRequest request;
        request.url = WithoutFinalSlash(entry_.server) + "/nic/update?hostname=" + QueryValue(entry_.hostname) +
                      "&myip=" + ip;
        request.userPassword = entry_.username + ":" + entry_.password;
        return BodyAnswer(SendHttp(request, limits_));
    }

private:
    Entry entry_;
    HttpLimits limits_;
};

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
        return BodyAnswer(SendHttp(request, limits_));
    }

private:
    Entry entry_;
    HttpLimits limits_;
};

}  // namespace

std::unique_ptr<RecordClient> MakeDyndns2Client(const Entry& entry, const HttpLimits& limits) {
    return std::make_unique<Dyndns2Client>(entry, limits);
}

std::unique_ptr<RecordClient> MakeDuckDnsClient(const Entry& entry, const HttpLimits& limits) {
    return std::make_unique<DuckDnsClient>(entry, limits);
}

}  // namespace corvane::dns
