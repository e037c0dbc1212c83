// DigitalOcean's Domains API: the record by type and full name, a PATCH of its data only (TTL
// and the rest stay), a POST when missing; a record gone meanwhile is looked up once more.
#include "providers/dns_provider.h"
#include "providers/record_api.h"

namespace corvane::dns {

namespace {

class DigitalOceanClient final : public FindThenSetClient {
public:
    using FindThenSetClient::FindThenSetClient;

private:
    FoundRecord Find(RecordType type) override {
        const JsonReply r = Call("GET", "/domains/" + entry_.zone + "/records?type=" + std::string(RecordTypeName(type)) +
                                            "&name=" + QueryValue(entry_.hostname),
                                 std::nullopt);
        FoundRecord found;
        if (!r.Ok() || !r.json.is_object()) {
            found.answer = Failure(r);
            return found;
        }
        found.answer = Succeeded(r.reply);
        TakeRecords(found, r.json.value("domain_records", Json::array()), type, std::nullopt, "data");
        return found;
    }

    Answer Set(RecordType type, const FoundRecord& found, const std::string& address) override {
        return SetOnce(type, found, address, true);
    }

    Answer SetOnce(RecordType type, const FoundRecord& found, const std::string& address, bool mayLookAgain) {
        const std::string typeName(RecordTypeName(type));
        JsonReply r;
        if (found.exists) {
            r = Call("PATCH", "/domains/" + entry_.zone + "/records/" + found.id, Json{{"type", typeName}, {"data", address}});
        } else {
            r = Call("POST", "/domains/" + entry_.zone + "/records",
                     Json{{"type", typeName}, {"name", Owner()}, {"data", address}, {"ttl", entry_.ttl}});
        }
        if (r.reply.status == 404 && found.exists && mayLookAgain) {
            const FoundRecord again = Find(type);
            if (again.answer.kind != AnswerKind::Success) return again.answer;
            return SetOnce(type, again, address, false);
        }
        return r.Ok() ? Succeeded(r.reply) : Failure(r);
    }

    JsonReply Call(const std::string& method, const std::string& path, const std::optional<Json>& body) {
        return CallJson(limits_, method, Url(path), {"Authorization: Bearer " + entry_.token}, body);
    }

    static Answer Failure(const JsonReply& r) {
        return FailedAnswer(r.reply, r.json.is_object() ? r.json.value("message", "") : std::string());
    }
};

std::unique_ptr<RecordClient> MakeDigitalOceanClient(const Entry& entry, const HttpLimits& limits) {
    return std::make_unique<DigitalOceanClient>(entry, limits);
}

const DnsProvider kDigitalOcean{
    .name = "digitalocean",
    .title = "DigitalOcean",
    .values = {{value::kHostname, "Hostname", "home.example.org", true},
               {value::kZone, "Domain", "the hostname without its first label", false},
               {value::kToken, "API token", "a token with domain:update", true}},
    .defaultServer = "https://api.digitalocean.com/v2",
    .usesZone = true,
    .usesTTL = true,
    .ttlHint = "300",
    .canRead = true,
    .rule = &InZoneRule,
    .makeClient = &MakeDigitalOceanClient,
    .kept = "TTL and every other field (PATCH of the data); a missing record is created",
    .ipv6 = "yes: an AAAA record of its own",
};
const DnsProviders::Registration kDigitalOceanRegistered{kDigitalOcean};

}  // namespace

}  // namespace corvane::dns
