// Cloudflare's API v4: the zone's id by name, the record by type and name, a PATCH of its
// content (its TTL and proxied flag stay), a POST when it is missing.
#include <nlohmann/json.hpp>

#include <optional>

#include "dns/dns_client.h"
#include "providers/dns_provider.h"

namespace corvane::dns {

namespace {

using Json = nlohmann::json;

struct Envelope {
    HttpReply reply;
    Json json;
    bool success = false;
    long errorCode = 0;  // the first error's code
};

class CloudflareClient final : public RecordClient {
public:
    CloudflareClient(const Entry& entry, const HttpLimits& limits) : entry_(entry), limits_(limits) {}

    bool CanRead() const override { return true; }

    RecordRead Read(RecordType type) override {
        RecordRead read;
        if (auto failed = EnsureZone()) {
            read.answer = *failed;
            return read;
        }
        const Envelope listed = Call("GET", "/zones/" + zoneId_ + "/dns_records?type=" +
                                                std::string(RecordTypeName(type)) + "&name=" + QueryValue(entry_.hostname),
                                     {});
        if (!listed.success || !listed.json["result"].is_array()) {
            read.answer = Failure(listed);
            if (IsZoneGone(listed)) zoneId_.clear();
            return read;
        }
        read.answer = ClassifyAnswer("HTTP " + std::to_string(listed.reply.status));
        Known& known = KnownRecord(type);
        known = Known{true, {}};
        // More than one record: the first listed is the one kept, the others are left as they are.
        for (const auto& record : listed.json["result"]) {
            if (!record.is_object() || record.value("id", "") == "") continue;
            if (known.id) {
                ++read.othersLeft;
                continue;
            }
            known.id = record.value("id", "");
            read.addresses.push_back(record.value("content", ""));
        }
        return read;
    }

    Answer Update(const WantedAddresses& wanted) override {
        Answer last = ClassifyAnswer("HTTP 200");
        for (const auto& [type, address] : {std::pair{RecordType::A, wanted.ipv4}, std::pair{RecordType::AAAA, wanted.ipv6}}) {
            if (address.empty()) continue;
            last = UpdateOne(type, address, true);
            if (last.kind != AnswerKind::Success) return last;
        }
        return last;
    }

private:
    Answer UpdateOne(RecordType type, const std::string& address, bool mayRetry) {
        if (!KnownRecord(type).listed) {
            const RecordRead read = Read(type);
            if (read.answer.kind != AnswerKind::Success) return read.answer;
        }
        Envelope done;
        if (const auto& id = KnownRecord(type).id) {
            done = Call("PATCH", "/zones/" + zoneId_ + "/dns_records/" + *id, Json{{"content", address}});
        } else {
            done = Call("POST", "/zones/" + zoneId_ + "/dns_records",
                        Json{{"type", RecordTypeName(type)},
                             {"name", entry_.hostname},
                             {"content", address},
                             {"ttl", entry_.ttl},
                             {"proxied", false}});
        }
        if (done.success) {
            if (!KnownRecord(type).id && done.json["result"].is_object()) {
                KnownRecord(type).id = done.json["result"].value("id", "");
            }
            return ClassifyAnswer("HTTP " + std::to_string(done.reply.status));
        }
        // A record gone or made meanwhile, or a zone id that no longer holds: look again once.
        const bool stale = done.errorCode == 81044 || done.errorCode == 81057 || done.errorCode == 81058 || IsZoneGone(done);
        if (stale && mayRetry) {
            if (IsZoneGone(done)) zoneId_.clear();
            KnownRecord(type) = Known{};
            if (auto failed = EnsureZone()) return *failed;
            return UpdateOne(type, address, false);
        }
        return Failure(done);
    }

    static bool IsZoneGone(const Envelope& e) { return e.errorCode == 7003 || e.errorCode == 7000; }

    // A record type's id as last listed (none: the record is missing).
    struct Known {
        bool listed = false;
        std::optional<std::string> id;
    };
    Known& KnownRecord(RecordType type) { return type == RecordType::A ? a_ : aaaa_; }

    // Finds the zone's id once; the configured zone, or the host's suffixes longest first.
    std::optional<Answer> EnsureZone() {
        if (!zoneId_.empty()) return std::nullopt;
        std::vector<std::string> candidates;
        if (!entry_.zone.empty()) candidates.push_back(entry_.zone);
        for (std::string rest = DefaultZone(entry_.hostname); rest.find('.') != std::string::npos; rest = DefaultZone(rest)) {
            if (rest != entry_.zone) candidates.push_back(rest);
        }
        for (const auto& zone : candidates) {
            const Envelope found = Call("GET", "/zones?name=" + QueryValue(zone), {});
            if (!found.success) return Failure(found);
            const Json& result = found.json["result"];
            if (result.is_array() && result.size() == 1 && result[0].is_object() && result[0].value("id", "") != "") {
                zoneId_ = result[0].value("id", "");
                return std::nullopt;
            }
        }
        return ClassifyAnswer("cloudflare zone");
    }

    Envelope Call(const std::string& method, const std::string& path, const Json& body) {
        HttpRequest request;
        request.method = method;
        request.url = WithoutFinalSlash(entry_.server) + path;
        request.headers = {"Authorization: Bearer " + entry_.token, "Accept: application/json"};
        if (method != "GET") {
            request.headers.push_back("Content-Type: application/json");
            request.body = body.dump();
        }
        Envelope e;
        e.reply = SendHttp(request, limits_);
        e.json = Json::parse(e.reply.body, nullptr, false);
        if (e.json.is_discarded() || !e.json.is_object()) {
            e.json = Json::object();
            return e;
        }
        e.success = e.reply.status >= 200 && e.reply.status <= 299 && e.json.value("success", false);
        const Json errors = e.json.value("errors", Json::array());
        if (errors.is_array() && !errors.empty() && errors[0].is_object() && errors[0].contains("code") &&
            errors[0]["code"].is_number_integer()) {
            e.errorCode = errors[0]["code"].get<long>();
        }
        return e;
    }

    // Cloudflare's own code when the table knows it, else what the HTTP status says.
    static Answer Failure(const Envelope& e) {
        if (e.errorCode != 0) {
            if (auto known = FindAnswer("cloudflare " + std::to_string(e.errorCode))) {
                return e.reply.retryAfter ? WithWait(*known, *e.reply.retryAfter) : *known;
            }
        }
        if (e.reply.status >= 200 && e.reply.status <= 299) {
            // "success": false with a 2xx, or no envelope at all.
            Answer answer = ClassifyAnswer(e.errorCode != 0 ? "cloudflare " + std::to_string(e.errorCode) : "no reply");
            return answer;
        }
        return HttpAnswer(e.reply);
    }

    Entry entry_;
    HttpLimits limits_;
    std::string zoneId_;
    Known a_, aaaa_;
};

std::unique_ptr<RecordClient> MakeCloudflareClient(const Entry& entry, const HttpLimits& limits) {
    return std::make_unique<CloudflareClient>(entry, limits);
}

std::string TtlRule(const Entry& entry) {
    if (entry.ttl != 1 && (entry.ttl < 60 || entry.ttl > 86400)) return "the TTL must be 1 (automatic) or 60 to 86400 seconds";
    return {};
}

const DnsProvider kCloudflare{
    .name = "cloudflare",
    .title = "Cloudflare",
    .values = {{value::kHostname, "Hostname", "home.example.org", true},
               {value::kZone, "Zone", "the hostname without its first label", false},
               {value::kToken, "API token", "a token allowed to edit the zone's DNS", true}},
    .defaultServer = "https://api.cloudflare.com/client/v4",
    .usesZone = true,
    .usesTTL = true,
    .ttlHint = "300 (1: automatic)",
    .canRead = true,
    .rule = &TtlRule,
    .makeClient = &MakeCloudflareClient,
    .kept = "TTL and proxied flag (PATCH of the content); a missing record is created",
    .ipv6 = "yes: an AAAA record of its own",
};
const DnsProviders::Registration kCloudflareRegistered{kCloudflare};

}  // namespace

}  // namespace corvane::dns
