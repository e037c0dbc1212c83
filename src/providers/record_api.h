#pragma once
// What the providers with a record API share: a JSON exchange, and a client that finds the
// record of each type, then changes it or creates it.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "core/text_rules.h"
#include "dns/dns_client.h"

namespace corvane::dns {

using Json = nlohmann::json;

struct JsonReply {
    HttpReply reply;
    Json json;  // null when the body is no JSON
    bool Ok() const { return reply.status >= 200 && reply.status <= 299; }
};

JsonReply CallJson(const HttpLimits& limits, std::string method, std::string url, std::vector<std::string> headers,
                   const std::optional<Json>& body = std::nullopt);

// The answer of an exchange that failed: what its status or transport says, with the
// provider's own words about it (printable, short) when it sent any.
Answer FailedAnswer(const HttpReply& reply, const std::string& providerText = {});
// The provider's words, fit for a log: printable ASCII, at most 160 characters.
std::string ProviderText(std::string_view text);
// The text between the first <tag> and its </tag> (no attributes); empty when missing. Enough
// for the few fixed answers the XML providers give.
std::string XmlElement(const std::string& xml, const std::string& tag);

// "HTTP <status>" as a success.
Answer Succeeded(const HttpReply& reply);

// A record of one type and name as the provider holds it.
struct FoundRecord {
    Answer answer;  // Success when the provider was asked
    bool exists = false;
    std::string id;
    std::vector<std::string> addresses;
    Json kept;  // what the provider keeps with it that a change must send back (TTL, notes)
};

// An id as the provider writes it, a number or a text.
std::string IdText(const Json& id);

// Takes from a list the records of `type` (of `name` too, unless the listing was asked for it
// alone): the first one's id, every one's address under `valueKey`.
void TakeRecords(FoundRecord& found, const Json& list, RecordType type, const std::optional<std::string>& name,
                 const char* valueKey, const char* nameKey = "name");

// What a lookup that found no record gives.
FoundRecord NoRecord();

class FindThenSetClient : public RecordClient {
public:
    FindThenSetClient(const Entry& entry, const HttpLimits& limits) : entry_(entry), limits_(limits) {}
    bool CanRead() const override { return true; }
    RecordRead Read(RecordType type) override;
    Answer Update(const WantedAddresses& wanted) override;

protected:
    virtual FoundRecord Find(RecordType type) = 0;
    // Changes the record found, or creates it when none exists.
    virtual Answer Set(RecordType type, const FoundRecord& found, const std::string& address) = 0;

    // The base URL (the entry's Server) followed by path.
    std::string Url(const std::string& path) const { return WithoutFinalSlash(entry_.server) + path; }
    // The hostname left of the zone ("" for the zone itself).
    std::string Relative() const { return RelativeName(entry_.hostname, entry_.zone); }
    // The same, "@" for the zone itself.
    std::string Owner() const {
        const std::string name = Relative();
        return name.empty() ? "@" : name;
    }

    Entry entry_;
    HttpLimits limits_;

private:
    std::optional<FoundRecord>& Cached(RecordType type) { return type == RecordType::A ? a_ : aaaa_; }
    std::optional<FoundRecord> a_, aaaa_;
};

}  // namespace corvane::dns
