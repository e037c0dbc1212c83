// Linode (Akamai) DNS, API v4: the domain's id by name, the record among the domain's, a PUT of
// its target only (TTL and the rest stay), a POST when missing.
#include "providers/dns_provider.h"
#include "providers/record_api.h"

namespace corvane::dns {

namespace {

// Serves the base class's Read and Update with a two-step lookup: Find turns the zone into
// Linode's domain id, then lists that domain's records. Set takes the id from domainId_ and looks
// nothing up itself, so it relies on what Find left there.
class LinodeClient final : public FindThenSetClient {
public:
    using FindThenSetClient::FindThenSetClient;

private:
    FoundRecord Find(RecordType type) override {
        FoundRecord found;
        if (domainId_.empty()) {
            // The filter travels in a header as JSON: zone example.org sends X-Filter:
            // {"domain":"example.org"}.
            const JsonReply domains =
                Call("GET", "/domains", std::nullopt, {"X-Filter: " + Json{{"domain", entry_.zone}}.dump()});
            if (!domains.Ok() || !domains.json.is_object()) {
                found.answer = Failure(domains);
                return found;
            }
            for (const Json& domain : domains.json.value("data", Json::array())) {
                // Each row is compared with the zone again, without regard to case, so a row for
                // another domain is passed over and cannot supply the id.
                if (!domain.is_object() || !EqualsIgnoringCase(domain.value("domain", ""), entry_.zone)) continue;
                if (domain.value("status", "") == "disabled") {
                    found.answer = {AnswerKind::UserFault, "linode disabled", "the domain " + entry_.zone + " is disabled at Linode", {}};
                    return found;
                }
                domainId_ = IdText(domain.value("id", Json()));
            }
            // Still empty when no row matched, or when the matching row's id was neither an
            // integer nor a text.
            if (domainId_.empty()) {
                found.answer = {AnswerKind::UserFault, "linode domain", "Linode has no domain " + entry_.zone + " for this token", {}};
                return found;
            }
        }
        const JsonReply records = Call("GET", "/domains/" + domainId_ + "/records?page_size=500", std::nullopt);
        if (!records.Ok() || !records.json.is_object()) {
            // A 404 here means the remembered id leads nowhere. Forgetting it makes the next Find
            // ask by name again; kept, it would fail the same way for as long as this client
            // lives.
            if (records.reply.status == 404) domainId_.clear();
            found.answer = Failure(records);
            return found;
        }
        found.answer = Succeeded(records.reply);
        // The listing mixes types and names, so both are checked. With no match, exists stays
        // false while the answer is a success, which is how Set learns that it has to create the
        // record.
        TakeRecords(found, records.json.value("data", Json::array()), type, Relative(), "target");
        return found;
    }

    Answer Set(RecordType type, const FoundRecord& found, const std::string& address) override {
        // For home.example.org in domain 123 with record 456 found, this is a PUT to
        // /domains/123/records/456 with nothing but the target. With none found it is a POST to
        // /domains/123/records with type, name "home", target and the entry's TTL.
        const JsonReply r =
            found.exists ? Call("PUT", "/domains/" + domainId_ + "/records/" + found.id, Json{{"target", address}})
                         : Call("POST", "/domains/" + domainId_ + "/records",
                                Json{{"type", RecordTypeName(type)}, {"name", Relative()}, {"target", address}, {"ttl_sec", entry_.ttl}});
        return r.Ok() ? Succeeded(r.reply) : Failure(r);
    }

    JsonReply Call(const std::string& method, const std::string& path, const std::optional<Json>& body,
                   std::vector<std::string> headers = {}) {
        headers.push_back("Authorization: Bearer " + entry_.token);
        return CallJson(limits_, method, Url(path), std::move(headers), body);
    }

    static Answer Failure(const JsonReply& r) {
        std::string said;
        // The order of these checks matters: the JSON may be null, and reading a missing key of a
        // const object is undefined, so contains comes before the index.
        if (r.json.is_object() && r.json.contains("errors") && r.json["errors"].is_array() && !r.json["errors"].empty() &&
            r.json["errors"][0].is_object()) {
            said = r.json["errors"][0].value("reason", "");
        }
        return FailedAnswer(r.reply, said);
    }

    // Linode's id for the zone, empty until a lookup succeeds and again after a 404 on the
    // records.
    std::string domainId_;
};

std::unique_ptr<RecordClient> MakeLinodeClient(const Entry& entry, const HttpLimits& limits) {
    return std::make_unique<LinodeClient>(entry, limits);
}

const DnsProvider kLinode{
    .name = "linode",
    .title = "Linode (Akamai) DNS",
    .values = {{value::kHostname, "Hostname", "home.example.org", true},
               {value::kZone, "Domain", "the hostname without its first label", false},
               {value::kToken, "Personal access token", "with Domains read/write", true}},
    .defaultServer = "https://api.linode.com/v4",
    .usesZone = true,
    .usesTTL = true,
    .ttlHint = "300",
    .canRead = true,
    .rule = &InZoneRule,
    .makeClient = &MakeLinodeClient,
    .kept = "TTL and every other field (only the target is sent); a missing record is created",
    .ipv6 = "yes: an AAAA record of its own",
};
// Must stay below kLinode: objects at namespace scope in one file are constructed in the order
// they are written.
const DnsProviders::Registration kLinodeRegistered{kLinode};

}  // namespace

}  // namespace corvane::dns
