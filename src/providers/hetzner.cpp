// Hetzner Cloud DNS (api.hetzner.cloud): the RRset by zone, name and type; set_records replaces
// its values (the TTL stays, each record's comment is sent back); created when missing. The
// older DNS Console API is hetznerdns.
#include <algorithm>
#include <thread>

#include "providers/dns_provider.h"
#include "providers/record_api.h"

namespace corvane::dns {

namespace {

constexpr std::string_view kStopCodes[] = {"unauthorized", "forbidden",  "token_readonly",     "invalid_input",
                                           "json_error",   "not_found", "incorrect_zone_mode"};

class HetznerCloudClient final : public FindThenSetClient {
public:
    using FindThenSetClient::FindThenSetClient;

private:
    std::string RrsetPath(RecordType type) const {
        return "/zones/" + entry_.zone + "/rrsets/" + Owner() + "/" + std::string(RecordTypeName(type));
    }

    FoundRecord Find(RecordType type) override {
        const JsonReply r = Call("GET", RrsetPath(type), std::nullopt);
        if (r.reply.status == 404) return NoRecord();
        FoundRecord found;
        if (!r.Ok() || !r.json.is_object() || !r.json.contains("rrset")) {
            found.answer = Failure(r);
            return found;
        }
        found.answer = Succeeded(r.reply);
        found.exists = true;
        for (const Json& record : r.json["rrset"].value("records", Json::array())) {
            if (!record.is_object()) continue;
            found.addresses.push_back(record.value("value", ""));
            if (found.kept.is_null()) found.kept = {{"comment", record.value("comment", "")}};
        }
        return found;
    }

    Answer Set(RecordType type, const FoundRecord& found, const std::string& address) override {
        JsonReply r;
        if (found.exists) {
            Json record{{"value", address}};
            if (found.kept.is_object() && !found.kept.value("comment", "").empty()) record["comment"] = found.kept["comment"];
            r = Call("POST", RrsetPath(type) + "/actions/set_records", Json{{"records", Json::array({record})}});
        } else {
            r = Call("POST", "/zones/" + entry_.zone + "/rrsets",
                     Json{{"name", Owner()},
                          {"type", RecordTypeName(type)},
                          {"ttl", entry_.ttl},
                          {"records", Json::array({Json{{"value", address}}})}});
        }
        if (!r.Ok() || !r.json.is_object()) return Failure(r);
        return Settled(r.reply, r.json.value("action", Json::object()));
    }

    // An action runs a moment: asked again a few times; one still running is taken as done
    // (the next read-back shows it).
    Answer Settled(const HttpReply& accepted, Json action) {
        for (int poll = 0; poll < 3 && action.value("status", "") == "running"; ++poll) {
            if (limits_.stop.stop_requested()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const JsonReply r = Call("GET", "/actions/" + std::to_string(action.value("id", 0LL)), std::nullopt);
            if (!r.Ok() || !r.json.is_object()) return Failure(r);
            action = r.json.value("action", Json::object());
        }
        if (action.value("status", "") == "error") {
            const Json error = action.value("error", Json::object());
            return {AnswerKind::UserFault, "hetzner action error",
                    "Hetzner could not apply the change: " + ProviderText(error.is_object() ? error.value("message", "") : ""),
                    {}};
        }
        return Succeeded(accepted);
    }

    JsonReply Call(const std::string& method, const std::string& path, const std::optional<Json>& body) {
        return CallJson(limits_, method, Url(path), {"Authorization: Bearer " + entry_.token}, body);
    }

    static Answer Failure(const JsonReply& r) {
        const Json error = r.json.is_object() ? r.json.value("error", Json::object()) : Json::object();
        const std::string code = error.is_object() ? error.value("code", "") : "";
        const std::string message = error.is_object() ? error.value("message", "") : "";
        Answer answer = FailedAnswer(r.reply, message);
        if (code.empty()) return answer;
        answer.code = "hetzner " + code;
        const bool stop = std::find(std::begin(kStopCodes), std::end(kStopCodes), code) != std::end(kStopCodes);
        answer.kind = stop ? AnswerKind::UserFault : AnswerKind::PassingFault;
        return answer;
    }
};

std::unique_ptr<RecordClient> MakeHetznerCloudClient(const Entry& entry, const HttpLimits& limits) {
    return std::make_unique<HetznerCloudClient>(entry, limits);
}

const DnsProvider kHetzner{
    .name = "hetzner",
    .title = "Hetzner Cloud DNS",
    .values = {{value::kHostname, "Hostname", "home.example.org", true},
               {value::kZone, "Zone", "the hostname without its first label", false},
               {value::kToken, "API token", "a read-write token of the project", true}},
    .defaultServer = "https://api.hetzner.cloud/v1",
    .usesZone = true,
    .usesTTL = true,
    .ttlHint = "300",
    .canRead = true,
    .rule = &InZoneRule,
    .makeClient = &MakeHetznerCloudClient,
    .kept = "TTL and each record's comment; a missing RRset is created",
    .ipv6 = "yes: an AAAA RRset of its own",
};
const DnsProviders::Registration kHetznerRegistered{kHetzner};

}  // namespace

}  // namespace corvane::dns
