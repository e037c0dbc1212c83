#pragma once
// One DNS entry's settings as its provider's client takes them (the stored values, with the
// provider's defaults filled in).
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/dns_entry_fields.h"

namespace corvane::dns {

struct Entry {
    std::string name;      // the subkey's name
    std::string protocol;  // the provider's name, as the registry spells it
    std::string hostname;
    std::string server;  // with the provider's default filled in
    std::string zone;    // with the default filled in
    std::string username;
    std::string password;
    std::string token;
    std::string keyName;
    std::string keyAlgorithm = "hmac-sha256";
    std::string keySecret;
    std::uint32_t ttl = kDefaultTTL;
    bool ipv4 = true;
    bool ipv6 = false;
    bool enabled = true;

    Entry() = default;
    Entry(const Entry&) = default;
    Entry(Entry&&) = default;
    Entry& operator=(const Entry&) = default;
    Entry& operator=(Entry&&) = default;
    // The secrets are wiped with the entry: it lives only while it is used.
    ~Entry();

    // Every setting (secrets included) in one text: a changed value gives another text.
    std::string Fingerprint() const;
};

// The zone of a hostname when none is set: the name without its first label.
std::string DefaultZone(std::string_view hostname);

// The labels of the hostname left of the zone: "www" for www.example.org in example.org, ""
// for the zone itself (or a hostname outside it).
std::string RelativeName(std::string_view hostname, std::string_view zone);

}  // namespace corvane::dns
