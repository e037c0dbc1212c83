// Gandi LiveDNS (API v5): the RRset by name and type, replaced by a PUT that sends the old TTL
// back (the same call creates it).
#include "providers/dns_provider.h"
#include "providers/record_api.h"

namespace corvane::dns {

namespace {

class GandiClient final : public FindThenSetClient {
public:
    using FindThenSetClient::FindThenSetClient;

private:
    std::string Path(RecordType type) const {
        return "/domains/" + entry_.zone + "/records/" + QueryValue(Owner()) + "/" + std::string(RecordTypeName(type));
    }

    FoundRecord Find(RecordType type) override {
        const JsonReply r = Call("GET", Path(type), std::nullopt);
        // No such RRset (a domain not on LiveDNS fails the PUT that follows).
        if (r.reply.status == 404) return NoRecord();
        FoundRecord found;
        if (!r.Ok() || !r.json.is_object()) {
            found.answer = Failure(r);
            return found;
        }
        found.answer = Succeeded(r.reply);
        found.exists = true;
        found.kept = {{"rrset_ttl", r.json.contains("rrset_ttl") ? r.json["rrset_ttl"] : Json(entry_.ttl)}};
        for (const Json& v : r.json.value("rrset_values", Json::array())) {
            if (v.is_string()) found.addresses.push_back(v.get<std::string>());
        }
        return found;
    }

    Answer Set(RecordType type, const FoundRecord& found, const std::string& address) override {
        const Json ttl = found.exists ? found.kept["rrset_ttl"] : Json(std::max<std::uint32_t>(entry_.ttl, 300));
        const JsonReply r = Call("PUT", Path(type), Json{{"rrset_values", Json::array({address})}, {"rrset_ttl", ttl}});
        return r.Ok() ? Succeeded(r.reply) : Failure(r);
    }

    JsonReply Call(const std::string& method, const std::string& path, const std::optional<Json>& body) {
        return CallJson(limits_, method, Url(path), {"Authorization: Bearer " + entry_.token}, body);
    }

    static Answer Failure(const JsonReply& r) {
        Answer answer = FailedAnswer(r.reply, r.json.is_object() ? r.json.value("message", "") : std::string());
        if (r.reply.status == 401) answer.meaning += "; a personal access token expires: make a new one at Gandi";
        if (r.reply.status == 403) answer.meaning += "; the token needs the domain and its LiveDNS rights";
        if (r.reply.status == 429) answer = WithWait(answer, std::chrono::seconds(60));
        return answer;
    }
};

std::unique_ptr<RecordClient> MakeGandiClient(const Entry& entry, const HttpLimits& limits) {
    return std::make_unique<GandiClient>(entry, limits);
}

const DnsProvider kGandi{
    .name = "gandi",
    .title = "Gandi LiveDNS",
    .values = {{value::kHostname, "Hostname", "home.example.org", true},
               {value::kZone, "Domain", "the hostname without its first label", false},
               {value::kToken, "Personal access token", "with the domain's LiveDNS rights", true}},
    .defaultServer = "https://api.gandi.net/v5/livedns",
    .usesZone = true,
    .usesTTL = true,
    .ttlHint = "300",
    .canRead = true,
    .rule = &InZoneRule,
    .makeClient = &MakeGandiClient,
    .kept = "TTL (read and sent back; the PUT replaces the RRset's values); a missing RRset is created",
    .ipv6 = "yes: an AAAA RRset of its own",
};
const DnsProviders::Registration kGandiRegistered{kGandi};

}  // namespace

}  // namespace corvane::dns
