/*
 * Carries out the JSON exchanges, reads the replies and runs the find-then-set sequence for the
 * record API clients. A derived client supplies Find and Set; Read and Update here decide when
 * each is called. A successful Read leaves its result in a slot for its record type, and the next
 * Update of that type uses it up instead of asking again. Failures travel back as an Answer and
 * not as an exception of this code's own.
 */
#include "providers/record_api.h"

namespace corvane::dns {

JsonReply CallJson(const HttpLimits& limits, std::string method, std::string url, std::vector<std::string> headers,
                   const std::optional<Json>& body) {
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.headers.push_back("Accept: application/json");
    if (body) {
        request.headers.push_back("Content-Type: application/json");
        request.body = body->dump();
    }
    JsonReply out;
    out.reply = SendHttp(request, limits);
    out.json = Json::parse(out.reply.body, nullptr, false);
    // A discarded value becomes null, so callers can test is_object() without a case for broken
    // JSON.
    if (out.json.is_discarded()) out.json = nullptr;
    return out;
}

std::string ProviderText(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (out.size() >= 160) break;
        // Works byte by byte: a two-byte UTF-8 character becomes two spaces, and a line break
        // becomes one.
        out += (c >= 0x20 && c < 0x7F) ? c : ' ';
    }
    return out;
}

Answer FailedAnswer(const HttpReply& reply, const std::string& providerText) {
    // A 2xx that gets here has already failed the caller's own checks, for instance a 200 whose
    // body is no JSON, so its status must not speak for it.
    Answer answer = reply.status >= 200 && reply.status <= 299 ? ClassifyAnswer("no reply") : HttpAnswer(reply);
    if (!providerText.empty()) answer.meaning += " (the provider says: " + ProviderText(providerText) + ")";
    return answer;
}

std::string XmlElement(const std::string& xml, const std::string& tag) {
    const auto open = xml.find("<" + tag + ">");
    if (open == std::string::npos) return {};
    const auto from = open + tag.size() + 2;
    const auto close = xml.find("</" + tag + ">", from);
    return close == std::string::npos ? std::string() : xml.substr(from, close - from);
}

Answer Succeeded(const HttpReply& reply) { return ClassifyAnswer("HTTP " + std::to_string(reply.status)); }

std::string IdText(const Json& id) {
    // Fractions, null and other kinds give an empty text, which callers can take as no id.
    if (id.is_number_integer()) return std::to_string(id.get<long long>());
    return id.is_string() ? id.get<std::string>() : std::string();
}

void TakeRecords(FoundRecord& found, const Json& list, RecordType type, const std::optional<std::string>& name,
                 const char* valueKey, const char* nameKey) {
    if (!list.is_array()) return;
    for (const Json& record : list) {
        if (!record.is_object() || record.value("type", "") != RecordTypeName(type)) continue;
        // A name that is present but empty still filters: it matches records whose own name is
        // empty or missing.
        if (name && !EqualsIgnoringCase(record.value(nameKey, ""), *name)) continue;
        if (!found.exists) {
            found.exists = true;
            found.id = IdText(record.value("id", Json()));
        }
        found.addresses.push_back(record.value(valueKey, ""));
    }
}

FoundRecord NoRecord() {
    FoundRecord found;
    found.answer = ClassifyAnswer("HTTP 200");  // asked: there is none
    return found;
}

RecordRead FindThenSetClient::Read(RecordType type) {
    FoundRecord found = Find(type);
    RecordRead read;
    read.answer = found.answer;
    read.addresses = found.addresses;
    // Kept even when no record exists, so that Update can go straight to creating it.
    if (found.answer.kind == AnswerKind::Success) Cached(type) = std::move(found);
    return read;
}

Answer FindThenSetClient::Update(const WantedAddresses& wanted) {
    // This is what comes back when both addresses are empty and nothing is sent.
    Answer last = ClassifyAnswer("no reply");
    for (const auto& [type, address] : {std::pair{RecordType::A, wanted.ipv4}, std::pair{RecordType::AAAA, wanted.ipv6}}) {
        if (address.empty()) continue;
        std::optional<FoundRecord>& cached = Cached(type);
        if (!cached) {
            FoundRecord found = Find(type);
            if (found.answer.kind != AnswerKind::Success) return found.answer;
            cached = std::move(found);
        }
        last = Set(type, *cached, address);
        // What is known of the record holds only until the next change or failure.
        cached.reset();
        // Stops at the first failure. If A was set and AAAA then fails, the A record stays changed
        // and the failure is returned.
        if (last.kind != AnswerKind::Success) return last;
    }
    return last;
}

}  // namespace corvane::dns
