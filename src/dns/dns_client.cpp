#include "dns/dns_client.h"

namespace corvane::dns {

std::string_view RecordTypeName(RecordType type) { return type == RecordType::A ? "A" : "AAAA"; }

std::unique_ptr<RecordClient> MakeRecordClient(const Entry& entry, const HttpLimits& limits) {
    switch (entry.protocol) {
    case Protocol::Rfc2136: return MakeRfc2136Client(entry, limits.stop);
    case Protocol::PowerDns: return MakePowerDnsClient(entry, limits);
    case Protocol::Cloudflare: return MakeCloudflareClient(entry, limits);
    case Protocol::Dyndns2: return MakeDyndns2Client(entry, limits);
    case Protocol::DuckDns: return MakeDuckDnsClient(entry, limits);
    }
    return nullptr;
}

std::string AbsoluteName(std::string name) {
    if (name.empty() || name.back() != '.') name += '.';
    return name;
}

std::string WithoutFinalSlash(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

Answer HttpAnswer(const HttpReply& reply) {
    if (reply.status == 0) {
        Answer answer = ClassifyAnswer(reply.transportCode);
        answer.meaning += " (" + reply.transportText + ")";
        return answer;
    }
    Answer answer = ClassifyAnswer("HTTP " + std::to_string(reply.status));
    if (reply.retryAfter) answer = WithWait(answer, *reply.retryAfter);
    return answer;
}

}  // namespace corvane::dns
