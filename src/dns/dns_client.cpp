#include "dns/dns_client.h"

#include "core/text_rules.h"

namespace corvane::dns {

std::string_view RecordTypeName(RecordType type) { return type == RecordType::A ? "A" : "AAAA"; }

std::string AbsoluteName(std::string name) {
    // The empty test comes first because back() needs a character; an empty name becomes ".", the
    // DNS root.
    if (name.empty() || name.back() != '.') name += '.';
    return name;
}

std::string WithoutFinalSlash(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

Answer HttpAnswer(const HttpReply& reply) {
    // Status 0 means that no HTTP status arrived, so the transport's code decides the kind and its
    // text is added in brackets.
    if (reply.status == 0) {
        Answer answer = ClassifyAnswer(reply.transportCode);
        answer.meaning += " (" + reply.transportText + ")";
        return answer;
    }
    Answer answer = ClassifyAnswer("HTTP " + std::to_string(reply.status));
    if (reply.retryAfter) answer = WithWait(answer, *reply.retryAfter);
    return answer;
}

Answer WordAnswer(const HttpReply& reply) {
    if (reply.status == 0) return HttpAnswer(reply);
    const std::vector<std::string_view> words = Words(reply.body, 1);
    const bool ok = reply.status >= 200 && reply.status <= 299;
    if (ok && !words.empty()) return ClassifyAnswer(words.front());
    if (ok) return ClassifyAnswer("no reply");
    return HttpAnswer(reply);
}

}  // namespace corvane::dns
