// Vultr DNS, API v2: the record among the domain's, a PATCH of its data only (TTL and the rest
// stay), a POST when missing.
#include "providers/dns_provider.h"
#include "providers/record_api.h"

namespace corvane::dns {

namespace {

class VultrClient final : public FindThenSetClient {
public:
    using FindThenSetClient::FindThenSetClient;

private:
    FoundRecord Find(RecordType type) override {
        const JsonReply r = Call("GET", "/domains/" + entry_.zone + "/records?per_page=500", std::nullopt);
        FoundRecord found;
        if (!r.Ok() || !r.json.is_object()) {
            found.answer = Failure(r);
            return found;
        }
        found.answer = Succeeded(r.reply);
        TakeRecords(found, r.json.value("records", Json::array()), type, Relative(), "data");
        return found;
    }

    Answer Set(RecordType type, const FoundRecord& found, const std::string& address) override {
        const JsonReply r =
            found.exists ? Call("PATCH", "/domains/" + entry_.zone + "/records/" + found.id, Json{{"data", address}})
                         : Call("POST", "/domains/" + entry_.zone + "/records",
                                Json{{"type", RecordTypeName(type)}, {"name", Relative()}, {"data", address}, {"ttl", entry_.ttl}});
        return r.Ok() ? Succeeded(r.reply) : Failure(r);
    }

    JsonReply Call(const std::string& method, const std::string& path, const std::optional<Json>& body) {
        return CallJson(limits_, method, Url(path), {"Authorization: Bearer " + entry_.token}, body);
    }

    static Answer Failure(const JsonReply& r) {
        Answer answer = FailedAnswer(r.reply, r.json.is_object() ? r.json.value("error", "") : std::string());
        // A key's access list must allow the changing address this update comes from.
        if (r.reply.status == 401 || r.reply.status == 403) answer.meaning += "; does the API key's access control allow this address?";
        return answer;
    }
};

std::unique_ptr<RecordClient> MakeVultrClient(const Entry& entry, const HttpLimits& limits) {
    return std::make_unique<VultrClient>(entry, limits);
}

const DnsProvider kVultr{
    .name = "vultr",
    .title = "Vultr DNS",
    .values = {{value::kHostname, "Hostname", "home.example.org", true},
               {value::kZone, "Domain", "the hostname without its first label", false},
               {value::kToken, "API key", "the account's API key", true}},
    .defaultServer = "https://api.vultr.com/v2",
    .usesZone = true,
    .usesTTL = true,
    .ttlHint = "300",
    .canRead = true,
    .rule = &InZoneRule,
    .makeClient = &MakeVultrClient,
    .kept = "TTL and every other field (PATCH of the data); a missing record is created",
    .ipv6 = "yes: an AAAA record of its own",
};
const DnsProviders::Registration kVultrRegistered{kVultr};

}  // namespace

}  // namespace corvane::dns
