// deSEC's REST API: the RRset by subname and type, a PATCH of its records only (the TTL stays),
// a POST when missing.
#include "providers/dns_provider.h"
#include "providers/record_api.h"

namespace corvane::dns {

namespace {

// deSEC refuses a TTL below the domain's minimum, usually an hour.
constexpr std::uint32_t kLeastTTL = 3600;

class DesecClient final : public FindThenSetClient {
public:
    using FindThenSetClient::FindThenSetClient;

private:
    std::string RrsetPath(RecordType type) const {
        return "/domains/" + entry_.zone + "/rrsets/" + QueryValue(Owner()) + "/" + std::string(RecordTypeName(type)) + "/";
    }

    FoundRecord Find(RecordType type) override {
        const JsonReply r = Call("GET", RrsetPath(type), std::nullopt);
        if (r.reply.status == 404) return NoRecord();
        FoundRecord found;
        if (!r.Ok() || !r.json.is_object()) {
            found.answer = Failure(r);
            return found;
        }
        found.answer = Succeeded(r.reply);
        found.exists = true;
        for (const Json& v : r.json.value("records", Json::array())) {
            if (v.is_string()) found.addresses.push_back(v.get<std::string>());
        }
        return found;
    }

    Answer Set(RecordType type, const FoundRecord& found, const std::string& address) override {
        const JsonReply r =
            found.exists ? Call("PATCH", RrsetPath(type), Json{{"records", Json::array({address})}})
                         : Call("POST", "/domains/" + entry_.zone + "/rrsets/",
                                Json{{"subname", Relative()},
                                     {"type", RecordTypeName(type)},
                                     {"ttl", std::max(entry_.ttl, kLeastTTL)},
                                     {"records", Json::array({address})}});
        return r.Ok() ? Succeeded(r.reply) : Failure(r);
    }

    JsonReply Call(const std::string& method, const std::string& path, const std::optional<Json>& body) {
        return CallJson(limits_, method, Url(path), {"Authorization: Token " + entry_.token}, body);
    }

    static Answer Failure(const JsonReply& r) {
        std::string said;
        if (r.json.is_object()) said = r.json.contains("detail") && r.json["detail"].is_string() ? r.json.value("detail", "") : r.json.dump();
        return FailedAnswer(r.reply, said);
    }
};

std::unique_ptr<RecordClient> MakeDesecClient(const Entry& entry, const HttpLimits& limits) {
    return std::make_unique<DesecClient>(entry, limits);
}

const DnsProvider kDesec{
    .name = "desec",
    .title = "deSEC",
    .values = {{value::kHostname, "Hostname", "home.dedyn.io", true},
               {value::kZone, "Domain", "the hostname without its first label", false},
               {value::kToken, "Token", "a token allowed to write the domain's RRsets", true}},
    .defaultServer = "https://desec.io/api/v1",
    .usesZone = true,
    .usesTTL = true,
    .ttlHint = "3600 (deSEC's usual least)",
    .canRead = true,
    .rule = &InZoneRule,
    .makeClient = &MakeDesecClient,
    .kept = "TTL and the RRset's other fields (PATCH of the records); a missing RRset is created",
    .ipv6 = "yes: an AAAA RRset of its own",
};
const DnsProviders::Registration kDesecRegistered{kDesec};

}  // namespace

}  // namespace corvane::dns
