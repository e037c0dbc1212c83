// Hetzner's older DNS Console API (dns.hetzner.com), for zones not yet moved to the Cloud
// Console: the zone's id by name, the record among the zone's, a PUT of the whole record with
// its TTL sent back; created when missing.
#include "providers/dns_provider.h"
#include "providers/record_api.h"

namespace corvane::dns {

namespace {

class HetznerDnsClient final : public FindThenSetClient {
public:
    using FindThenSetClient::FindThenSetClient;

private:
    FoundRecord Find(RecordType type) override {
        FoundRecord found;
        if (zoneId_.empty()) {
            const JsonReply zones = Call("GET", "/zones?name=" + QueryValue(entry_.zone), std::nullopt);
            if (!zones.Ok() || !zones.json.is_object()) {
                found.answer = Failure(zones);
                return found;
            }
            for (const Json& zone : zones.json.value("zones", Json::array())) {
                if (zone.is_object() && EqualsIgnoringCase(zone.value("name", ""), entry_.zone)) zoneId_ = zone.value("id", "");
            }
            if (zoneId_.empty()) {
                found.answer = {AnswerKind::UserFault, "hetzner zone",
                                "the DNS Console has no zone " + entry_.zone +
                                    " for this token (moved to the Cloud Console? then use hetzner)",
                                {}};
                return found;
            }
        }
        const JsonReply records = Call("GET", "/records?zone_id=" + QueryValue(zoneId_), std::nullopt);
        if (!records.Ok() || !records.json.is_object()) {
            if (records.reply.status == 404) zoneId_.clear();
            found.answer = Failure(records);
            return found;
        }
        found.answer = Succeeded(records.reply);
        const Json list = records.json.value("records", Json::array());
        TakeRecords(found, list, type, Owner(), "value");
        for (const Json& record : list) {
            if (found.exists && record.is_object() && IdText(record.value("id", Json())) == found.id) {
                found.kept = {{"ttl", record.contains("ttl") ? record["ttl"] : Json(entry_.ttl)}};
            }
        }
        return found;
    }

    Answer Set(RecordType type, const FoundRecord& found, const std::string& address) override {
        Json body{{"zone_id", zoneId_}, {"type", RecordTypeName(type)}, {"name", Owner()}, {"value", address},
                  {"ttl", found.exists ? found.kept["ttl"] : Json(entry_.ttl)}};
        const JsonReply r = found.exists ? Call("PUT", "/records/" + found.id, body) : Call("POST", "/records", body);
        if (r.reply.status == 404) zoneId_.clear();
        return r.Ok() ? Succeeded(r.reply) : Failure(r);
    }

    JsonReply Call(const std::string& method, const std::string& path, const std::optional<Json>& body) {
        return CallJson(limits_, method, Url(path), {"Auth-API-Token: " + entry_.token}, body);
    }

    static Answer Failure(const JsonReply& r) {
        std::string message;
        if (r.json.is_object() && r.json.contains("error") && r.json["error"].is_object()) {
            message = r.json["error"].value("message", "");
        } else if (r.json.is_object()) {
            message = r.json.value("message", "");
        }
        return FailedAnswer(r.reply, message);
    }

    std::string zoneId_;
};

std::unique_ptr<RecordClient> MakeHetznerDnsClient(const Entry& entry, const HttpLimits& limits) {
    return std::make_unique<HetznerDnsClient>(entry, limits);
}

const DnsProvider kHetznerDns{
    .name = "hetznerdns",
    .title = "Hetzner DNS Console (zones not yet moved)",
    .values = {{value::kHostname, "Hostname", "home.example.org", true},
               {value::kZone, "Zone", "the hostname without its first label", false},
               {value::kToken, "API token", "from dns.hetzner.com, API tokens", true}},
    .defaultServer = "https://dns.hetzner.com/api/v1",
    .usesZone = true,
    .usesTTL = true,
    .ttlHint = "300",
    .canRead = true,
    .rule = &InZoneRule,
    .makeClient = &MakeHetznerDnsClient,
    .kept = "TTL (read and sent back with the whole record); a missing record is created",
    .ipv6 = "yes: an AAAA record of its own",
};
const DnsProviders::Registration kHetznerDnsRegistered{kHetznerDns};

}  // namespace

}  // namespace corvane::dns
