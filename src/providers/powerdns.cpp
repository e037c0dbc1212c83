// The PowerDNS Authoritative HTTP API: a PATCH of the zone that replaces the RRset.
#include <nlohmann/json.hpp>

#include "dns/dns_client.h"
#include "providers/dns_provider.h"

namespace corvane::dns {

namespace {

// Works on whole RRsets: Read picks one out of the full zone, Update replaces them without reading
// first. Nothing is remembered between the two, so they can be called in any order.
class PowerDnsClient final : public RecordClient {
public:
    PowerDnsClient(const Entry& entry, const HttpLimits& limits) : entry_(entry), limits_(limits) {}

    bool CanRead() const override { return true; }

    RecordRead Read(RecordType type) override {
        RecordRead read;
        const HttpReply reply = SendHttp(Request("GET", ""), limits_);
        if (reply.status != 200) {
            read.answer = HttpAnswer(reply);
            return read;
        }
        // With exceptions turned off, a body that is no JSON comes back as a discarded value,
        // which the next line turns into a "no reply" answer.
        const auto zone = nlohmann::json::parse(reply.body, nullptr, false);
        if (zone.is_discarded() || !zone.is_object()) {
            read.answer = ClassifyAnswer("no reply");
            return read;
        }
        // The answer is a success from here on. No addresses with it means that the zone was read
        // and holds no enabled record of this name and type.
        read.answer = ClassifyAnswer("HTTP 200");
        const std::string owner = AbsoluteName(entry_.hostname);
        for (const auto& rrset : zone.value("rrsets", nlohmann::json::array())) {
            if (!rrset.is_object() || rrset.value("type", "") != RecordTypeName(type)) continue;
            if (!EqualNames(rrset.value("name", ""), owner)) continue;
            for (const auto& record : rrset.value("records", nlohmann::json::array())) {
                // Disabled records are skipped because PowerDNS keeps them in the zone without
                // serving them.
                if (record.is_object() && !record.value("disabled", false)) {
                    read.addresses.push_back(record.value("content", ""));
                }
            }
        }
        return read;
    }

    Answer Update(const WantedAddresses& wanted) override {
        nlohmann::json rrsets = nlohmann::json::array();
        // Both types go into one PATCH. A type with an empty address is left out, so its RRset is
        // not touched.
        for (const auto& [type, address] : {std::pair{"A", wanted.ipv4}, std::pair{"AAAA", wanted.ipv6}}) {
            if (address.empty()) continue;
            // REPLACE swaps every record of this name and type for the list given: two A records
            // become the one sent here, with the entry's TTL. The outer braces after "records"
            // make an array of one object, the shape the API expects.
            rrsets.push_back({{"name", AbsoluteName(entry_.hostname)},
                              {"type", type},
                              {"ttl", entry_.ttl},
                              {"changetype", "REPLACE"},
                              {"records", {{{"content", address}, {"disabled", false}}}}});
        }
        const nlohmann::json body{{"rrsets", rrsets}};
        return HttpAnswer(SendHttp(Request("PATCH", body.dump()), limits_));
    }

private:
    // Builds the request both calls share. "localhost" is the server id in PowerDNS's API and not
    // a host name; the host comes from the entry's server.
    HttpRequest Request(std::string method, std::string body) const {
        HttpRequest request;
        request.method = std::move(method);
        request.url = WithoutFinalSlash(entry_.server) + "/api/v1/servers/localhost/zones/" +
                      QueryValue(AbsoluteName(entry_.zone));
        request.headers = {"X-API-Key: " + entry_.token, "Accept: application/json"};
        // The body has to be tested before it is moved away below. An empty one, as Read passes,
        // gets no Content-Type.
        if (!body.empty()) request.headers.push_back("Content-Type: application/json");
        request.body = std::move(body);
        return request;
    }

    // DNS names compare without regard to case. The arguments are taken by value because they are
    // lowered in place.
    static bool EqualNames(std::string a, std::string b) {
        for (auto* s : {&a, &b}) {
            // The cast to unsigned char is needed: std::tolower is undefined for negative values,
            // which a plain char above 0x7F can hold.
            for (char& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return a == b;
    }

    Entry entry_;
    HttpLimits limits_;
};

std::unique_ptr<RecordClient> MakePowerDnsClient(const Entry& entry, const HttpLimits& limits) {
    return std::make_unique<PowerDnsClient>(entry, limits);
}

const DnsProvider kPowerDns{
    .name = "powerdns",
    .title = "PowerDNS",
    .values = {{value::kHostname, "Hostname", "home.example.org", true},
               {value::kServer, "API server", "127.0.0.1:8081", true},
               {value::kZone, "Zone", "the hostname without its first label", false},
               {value::kToken, "API key", "the server's api-key", true}},
    .scheme = "http://",  // its API serves no TLS itself
    .usesZone = true,
    .usesTTL = true,
    .ttlHint = "300",
    .canRead = true,
    .confirmsUpdate = true,
    .rule = &NoFurtherRule,
    .makeClient = &MakePowerDnsClient,
    .kept = "nothing: the RRset is replaced with the entry's TTL",
    .ipv6 = "yes: an AAAA RRset in the same PATCH",
};
const DnsProviders::Registration kPowerDnsRegistered{kPowerDns};

}  // namespace

}  // namespace corvane::dns
