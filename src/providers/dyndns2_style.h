#pragma once
// The "/nic/update" request that dyndns2 and the services built on it share; each service's
// file says only what differs (its server, its user, how it takes an IPv6 address).
#include <memory>
#include <string_view>

#include "dns/dns_client.h"

namespace corvane::dns {

struct Dyndns2Style {
    enum class IPv6 {
        Joined,    // myip=v4,v6 in one request
        Separate,  // myip=v4&myipv6=v6 in one request
        OwnCall,   // one request per address, each in myip
    };
    IPv6 ipv6 = IPv6::Joined;
    std::string_view path = "/nic/update";
    std::string_view firstParameters{};  // put before hostname (OVH's "system=dyndns&")
    std::string_view fixedUser{};      // the user name when the service fixes it (dynv6: "none")
    bool userIsHostname = false;       // Hurricane Electric: the record's name is the user
    bool secretIsToken = false;        // the password is the entry's Token
    std::string_view userAgent{};      // sent instead of the common one when the service asks for a form
    // The service's own reading of an answer, when it differs from dyndns2's.
    Answer (*adjust)(const Answer& answer) = nullptr;
};

std::unique_ptr<RecordClient> MakeDyndns2StyleClient(const Entry& entry, const HttpLimits& limits,
                                                     const Dyndns2Style& style);

// The rule of a service that keeps no AAAA record through this request.
std::string NoIPv6Rule(const Entry& entry);

}  // namespace corvane::dns
