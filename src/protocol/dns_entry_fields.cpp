#include "protocol/dns_entry_fields.h"

#include "core/text_rules.h"

namespace corvane::dns {

namespace {

constexpr std::array<std::pair<Protocol, std::string_view>, 5> kProtocolNames{{
    {Protocol::Rfc2136, "rfc2136"},
    {Protocol::PowerDns, "powerdns"},
    {Protocol::Cloudflare, "cloudflare"},
    {Protocol::Dyndns2, "dyndns2"},
    {Protocol::DuckDns, "duckdns"},
}};

constexpr std::array<std::string_view, 3> kSecretValues{value::kPassword, value::kToken, value::kKeySecret};
constexpr std::array<std::string_view, 4> kStateValues{value::kLastAddress, value::kLastIPv6Address,
                                                       value::kLastUpdate, value::kLastResult};

template <std::size_t N>
bool OneOf(std::string_view name, const std::array<std::string_view, N>& names) {
    for (const auto known : names) {
        if (EqualsIgnoringCase(name, known)) return true;
    }
    return false;
}

constexpr std::string_view kZoneDefault = "the hostname without its first label";

// The scheme a server typed without one gets; none for a DNS server.
std::string_view ImpliedScheme(Protocol protocol) {
    switch (protocol) {
    case Protocol::Rfc2136: return {};
    case Protocol::PowerDns: return "http://";
    default: return "https://";
    }
}

}  // namespace

std::string_view ProtocolName(Protocol protocol) {
    for (const auto& [known, name] : kProtocolNames) {
        if (known == protocol) return name;
    }
    return {};
}

std::optional<Protocol> ParseProtocol(std::string_view name) {
    for (const auto& [protocol, known] : kProtocolNames) {
        if (EqualsIgnoringCase(name, known)) return protocol;
    }
    return std::nullopt;
}

bool IsSecretDnsValue(std::string_view name) { return OneOf(name, kSecretValues); }

std::string_view SecretValueOf(Protocol protocol) {
    switch (protocol) {
    case Protocol::Rfc2136: return value::kKeySecret;
    case Protocol::Dyndns2: return value::kPassword;
    default: return value::kToken;
    }
}

bool IsStateDnsValue(std::string_view name) { return OneOf(name, kStateValues); }
bool IsNumberDnsValue(std::string_view name) { return OneOf(name, kNumberValues); }
bool IsTextDnsValue(std::string_view name) { return OneOf(name, kTextValues); }

std::string_view DefaultServer(Protocol protocol) {
    switch (protocol) {
    case Protocol::Cloudflare: return "https://api.cloudflare.com/client/v4";
    case Protocol::DuckDns: return "https://www.duckdns.org";
    default: return {};
    }
}

bool UsesZone(Protocol protocol) {
    return protocol == Protocol::Rfc2136 || protocol == Protocol::PowerDns || protocol == Protocol::Cloudflare;
}

bool UsesTTL(Protocol protocol) { return UsesZone(protocol); }

std::vector<EntryField> EntryFields(Protocol protocol) {
    const EntryField hostname{value::kHostname, "Hostname", "home.example.org", true};
    const EntryField zone{value::kZone, "Zone", kZoneDefault, false};
    switch (protocol) {
    case Protocol::Rfc2136:
        return {hostname,
                {value::kServer, "Primary server", "ns1.example.org or ns1.example.org:53", true},
                zone,
                {value::kKeyName, "Key name", "ddns-key", true},
                {value::kKeyAlgorithm, "Key algorithm", "hmac-sha256 (or hmac-sha512)", false},
                {value::kKeySecret, "Key secret", "base64, as tsig-keygen prints it", true}};
    case Protocol::PowerDns:
        return {hostname, {value::kServer, "API server", "127.0.0.1:8081", true}, zone,
                {value::kToken, "API key", "the server's api-key", true}};
    case Protocol::Cloudflare:
        return {hostname, zone, {value::kToken, "API token", "a token allowed to edit the zone's DNS", true}};
    case Protocol::Dyndns2:
        return {hostname,
                {value::kServer, "Update server", "dynupdate.no-ip.com", true},
                {value::kUsername, "User name", "your account's user name", true},
                {value::kPassword, "Password", "", true}};
    case Protocol::DuckDns:
        return {{value::kHostname, "Subdomain", "myhome (without .duckdns.org)", true},
                {value::kToken, "Token", "your account's token", true}};
    }
    return {};
}

std::string ServerFromForm(Protocol protocol, std::string_view typed) {
    const std::string text(TrimBlanks(typed));
    const std::string_view scheme = ImpliedScheme(protocol);
    if (text.empty() || scheme.empty() || text.find("://") != std::string::npos) return text;
    return std::string(scheme) + text;
}

std::string ServerForForm(Protocol protocol, std::string_view stored) {
    // Only what ServerFromForm gives back as it was loses its scheme.
    const std::string_view scheme = ImpliedScheme(protocol);
    if (scheme.empty() || !stored.starts_with(scheme)) return std::string(stored);
    const std::string_view rest = stored.substr(scheme.size());
    if (rest.empty() || rest != TrimBlanks(rest) || rest.find("://") != std::string_view::npos) return std::string(stored);
    return std::string(rest);
}

}  // namespace corvane::dns
