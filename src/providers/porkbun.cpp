// Porkbun's API v3: every call a POST with both keys in the body; the record by name and type,
// changed by name and type with its TTL and notes sent back, created when missing.
#include "providers/dns_provider.h"
#include "providers/record_api.h"

namespace corvane::dns {

namespace {

// Addresses records by name and type in the path, so found.id stays empty here. What passes from
// Find to Set is whether a record exists and the fields in found.kept.
class PorkbunClient final : public FindThenSetClient {
public:
    using FindThenSetClient::FindThenSetClient;

private:
    FoundRecord Find(RecordType type) override {
        // For an A record of home.example.org the path is
        // /dns/retrieveByNameType/example.org/A/home. The body starts as an empty object because
        // Call adds the keys to it.
        const JsonReply r = Call("/dns/retrieveByNameType/" + entry_.zone + "/" + std::string(RecordTypeName(type)) + "/" +
                                     Relative(),
                                 Json::object());
        FoundRecord found;
        if (!Done(r)) {
            found.answer = Failure(r);
            return found;
        }
        found.answer = Succeeded(r.reply);
        const Json records = r.json.value("records", Json::array());
        for (const Json& record : records) {
            if (!record.is_object()) continue;
            // TTL and notes come from the first record alone, while the addresses of all are
            // collected. An empty list leaves exists false with a successful answer, and Set then
            // creates the record.
            if (!found.exists) {
                found.exists = true;
                found.kept = {{"ttl", record.value("ttl", "600")}, {"notes", record.value("notes", "")}};
            }
            found.addresses.push_back(record.value("content", ""));
        }
        return found;
    }

    Answer Set(RecordType type, const FoundRecord& found, const std::string& address) override {
        const std::string typeName(RecordTypeName(type));
        JsonReply r;
        if (found.exists) {
            // Starts from the kept fields so that the edit carries them along: a record with TTL
            // 900 and no notes sends ttl "900", notes "" and the new content.
            Json body = found.kept;
            body["content"] = address;
            r = Call("/dns/editByNameType/" + entry_.zone + "/" + typeName + "/" + Relative(), body);
        } else {
            // The TTL is sent as text and raised to at least 600: an entry with 300 creates the
            // record with "600", one with 3600 with "3600".
            r = Call("/dns/create/" + entry_.zone,
                     {{"name", Relative()}, {"type", typeName}, {"content", address}, {"ttl", std::to_string(std::max<std::uint32_t>(entry_.ttl, 600))}});
            // The hint is added only when creating fails, and only for the domain itself (an empty
            // relative name) or the wildcard. Elsewhere the failure goes back as it is.
            if (!Done(r) && (Relative().empty() || Relative() == "*")) {
                // A new domain parks its apex and wildcard on Porkbun's page, in the new record's way.
                Answer answer = Failure(r);
                answer.meaning += "; a new domain's ALIAS or CNAME to pixie.porkbun.com may be in the way: delete it";
                return answer;
            }
        }
        return Done(r) ? Succeeded(r.reply) : Failure(r);
    }

    // The body is taken by value, so the keys go into this copy and not into the caller's object.
    JsonReply Call(const std::string& path, Json body) {
        body["apikey"] = entry_.token;
        body["secretapikey"] = entry_.password;
        return CallJson(limits_, "POST", Url(path), {}, body);
    }

    static bool Done(const JsonReply& r) {
        // A 200 is not enough, since refusals can come with it too; the body has to say SUCCESS.
        return r.reply.status == 200 && r.json.is_object() && r.json.value("status", "") == "SUCCESS";
    }

    // ERROR with a 200 is the keys, the domain's API access or the record: the user's to mend.
    // nginx answers 503 past about two requests a second.
    static Answer Failure(const JsonReply& r) {
        const std::string message = r.json.is_object() ? r.json.value("message", "") : std::string();
        // Tested before the rest so that a throttled request gets its ten-second wait whatever the
        // body says.
        if (r.reply.status == 503 || r.reply.status == 429) {
            return WithWait(FailedAnswer(r.reply, message), std::chrono::seconds(10));
        }
        // Must be caught before FailedAnswer, which classes any 2xx as "no reply" and would hide
        // that the user has something to mend.
        if (r.reply.status == 200 && r.json.is_object() && r.json.value("status", "") == "ERROR") {
            return {AnswerKind::UserFault, "porkbun ERROR",
                    "Porkbun refused the request: " + ProviderText(message) +
                        " (are the keys right, and is API ACCESS on for the domain?)",
                    {}};
        }
        return FailedAnswer(r.reply, message);
    }
};

std::unique_ptr<RecordClient> MakePorkbunClient(const Entry& entry, const HttpLimits& limits) {
    return std::make_unique<PorkbunClient>(entry, limits);
}

const DnsProvider kPorkbun{
    .name = "porkbun",
    .title = "Porkbun",
    .values = {{value::kHostname, "Hostname", "home.example.org", true},
               {value::kZone, "Domain", "the hostname without its first label", false},
               {value::kToken, "API key", "pk1_...", true},
               {value::kPassword, "Secret API key", "sk1_...", true}},
    .defaultServer = "https://api.porkbun.com/api/json/v3",
    .usesZone = true,
    .usesTTL = true,
    .ttlHint = "600 (the least Porkbun takes)",
    .canRead = true,
    .rule = &InZoneRule,
    .makeClient = &MakePorkbunClient,
    .kept = "TTL and notes (read and sent back); a missing record is created",
    .ipv6 = "yes: an AAAA record of its own",
};
const DnsProviders::Registration kPorkbunRegistered{kPorkbun};

}  // namespace

}  // namespace corvane::dns
