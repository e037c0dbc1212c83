// GoDaddy's Domains API: the records of a type and name, replaced by one PUT that sends the
// old TTL back (the same call creates them).
#include "providers/dns_provider.h"
#include "providers/record_api.h"

namespace corvane::dns {

namespace {

class GoDaddyClient final : public FindThenSetClient {
public:
    using FindThenSetClient::FindThenSetClient;

private:
    std::string Path(RecordType type) const {
        return "/v1/domains/" + entry_.zone + "/records/" + std::string(RecordTypeName(type)) + "/" + QueryValue(Owner());
    }

    FoundRecord Find(RecordType type) override {
        const JsonReply r = Call("GET", Path(type), std::nullopt);
        FoundRecord found;
        if (!r.Ok() || !r.json.is_array()) {
            found.answer = Failure(r);
            return found;
        }
        found.answer = Succeeded(r.reply);
        for (const Json& record : r.json) {
            if (!record.is_object()) continue;
            if (!found.exists) {
                found.exists = true;
                found.kept = {{"ttl", record.contains("ttl") ? record["ttl"] : Json(entry_.ttl)}};
            }
            found.addresses.push_back(record.value("data", ""));
        }
        return found;
    }

    Answer Set(RecordType type, const FoundRecord& found, const std::string& address) override {
        const Json ttl = found.exists ? found.kept["ttl"] : Json(std::max<std::uint32_t>(entry_.ttl, 600));
        const JsonReply r = Call("PUT", Path(type), Json::array({Json{{"data", address}, {"ttl", ttl}}}));
        return r.Ok() ? Succeeded(r.reply) : Failure(r);
    }

    JsonReply Call(const std::string& method, const std::string& path, const std::optional<Json>& body) {
        return CallJson(limits_, method, Url(path), {"Authorization: sso-key " + entry_.token + ":" + entry_.password}, body);
    }

    static Answer Failure(const JsonReply& r) {
        const std::string code = r.json.is_object() ? r.json.value("code", "") : std::string();
        Answer answer = FailedAnswer(r.reply, r.json.is_object() ? r.json.value("message", "") : std::string());
        if (code == "ACCESS_DENIED") {
            answer.meaning += "; GoDaddy opens its DNS API only to accounts with 10 or more domains or Discount Domain Club";
        }
        if (r.reply.status == 429 && r.json.is_object() && r.json.contains("retryAfterSec") &&
            r.json["retryAfterSec"].is_number_integer()) {
            answer = WithWait(answer, std::chrono::seconds(std::clamp<long long>(r.json["retryAfterSec"].get<long long>(), 0, 86400)));
        }
        return answer;
    }
};

std::unique_ptr<RecordClient> MakeGoDaddyClient(const Entry& entry, const HttpLimits& limits) {
    return std::make_unique<GoDaddyClient>(entry, limits);
}

const DnsProvider kGoDaddy{
    .name = "godaddy",
    .title = "GoDaddy",
    .values = {{value::kHostname, "Hostname", "home.example.org", true},
               {value::kZone, "Domain", "the hostname without its first label", false},
               {value::kToken, "API key", "from developer.godaddy.com (production)", true},
               {value::kPassword, "API secret", "", true}},
    .defaultServer = "https://api.godaddy.com",
    .usesZone = true,
    .usesTTL = true,
    .ttlHint = "600 (the least GoDaddy takes)",
    .canRead = true,
    .rule = &InZoneRule,
    .makeClient = &MakeGoDaddyClient,
    .kept = "TTL (read and sent back; the PUT replaces the type's records); a missing record is created",
    .ipv6 = "yes: the AAAA records of the name",
};
const DnsProviders::Registration kGoDaddyRegistered{kGoDaddy};

}  // namespace

}  // namespace corvane::dns
