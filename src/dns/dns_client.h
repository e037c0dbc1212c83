#pragma once
// How one entry's records are read and set: one client per protocol behind one interface.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "dns/dns_answer.h"
#include "dns/dns_entry_settings.h"
#include "dns/dns_http.h"

namespace corvane::dns {

enum class RecordType { A, AAAA };
std::string_view RecordTypeName(RecordType type);

// The addresses to set; an empty text leaves that record alone.
struct WantedAddresses {
    std::string ipv4;
    std::string ipv6;
};

struct RecordRead {
    Answer answer;                       // Success when the server was asked
    std::vector<std::string> addresses;  // the record's addresses as the server holds them
    // Records of the type and name that an update leaves alone (Cloudflare keeps each address as
    // a record of its own, and only the first is kept updated).
    std::size_t othersLeft = 0;
};

class RecordClient {
public:
    virtual ~RecordClient() = default;
    // Whether the server can be asked for the record.
    virtual bool CanRead() const = 0;
    virtual RecordRead Read(RecordType type) = 0;
    // Sets the wanted records; one answer for all (the first failure, else the success).
    virtual Answer Update(const WantedAddresses& wanted) = 0;
};

// "home.example.org" -> "home.example.org." (a name with its final dot stays as it is).
std::string AbsoluteName(std::string name);
// A base URL without the slashes at its end, for appending a path.
std::string WithoutFinalSlash(std::string url);

// The answer of an HTTP exchange that went wrong before any body mattered: the transport's
// code, or "HTTP <status>" with a 429's Retry-After.
Answer HttpAnswer(const HttpReply& reply);

// The answer of a service that says it in a word (dyndns2's "good", DuckDNS's "OK"): the body's
// first word decides when a 2xx came with one (their errors come with HTTP 200), else the status.
Answer WordAnswer(const HttpReply& reply);

}  // namespace corvane::dns
