#pragma once
// What a DNS entry is made of, as the service stores it and its clients send it with
// SaveDnsEntry: the protocols, the value names, and the fields each protocol takes.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::dns {

enum class Protocol { Rfc2136, PowerDns, Cloudflare, Dyndns2, DuckDns };

inline constexpr std::array<Protocol, 5> kProtocols{Protocol::Rfc2136, Protocol::PowerDns, Protocol::Cloudflare,
                                                    Protocol::Dyndns2, Protocol::DuckDns};

std::string_view ProtocolName(Protocol protocol);  // "rfc2136", ...
std::optional<Protocol> ParseProtocol(std::string_view name);  // any letter case

// The value names of an entry's key, matched in any letter case.
namespace value {
inline constexpr std::string_view kProtocol = "Protocol";
inline constexpr std::string_view kHostname = "Hostname";
inline constexpr std::string_view kServer = "Server";
inline constexpr std::string_view kZone = "Zone";
inline constexpr std::string_view kUsername = "Username";
inline constexpr std::string_view kPassword = "Password";
inline constexpr std::string_view kToken = "Token";
inline constexpr std::string_view kKeyName = "KeyName";
inline constexpr std::string_view kKeyAlgorithm = "KeyAlgorithm";
inline constexpr std::string_view kKeySecret = "KeySecret";
inline constexpr std::string_view kTTL = "TTL";
inline constexpr std::string_view kIPv4 = "IPv4";
inline constexpr std::string_view kIPv6 = "IPv6";
inline constexpr std::string_view kEnabled = "Enabled";
// Written by the service only.
inline constexpr std::string_view kLastAddress = "LastAddress";
inline constexpr std::string_view kLastIPv6Address = "LastIPv6Address";
inline constexpr std::string_view kLastUpdate = "LastUpdate";
inline constexpr std::string_view kLastResult = "LastResult";
}  // namespace value

inline constexpr std::array<std::string_view, 4> kNumberValues{value::kTTL, value::kIPv4, value::kIPv6,
                                                               value::kEnabled};
inline constexpr std::array<std::string_view, 10> kTextValues{
    value::kProtocol, value::kHostname, value::kServer,  value::kZone,         value::kUsername,
    value::kPassword, value::kToken,    value::kKeyName, value::kKeyAlgorithm, value::kKeySecret};

bool IsSecretDnsValue(std::string_view name);  // Password, Token, KeySecret
std::string_view SecretValueOf(Protocol protocol);  // the one secret the protocol needs
bool IsStateDnsValue(std::string_view name);   // the Last* values
bool IsNumberDnsValue(std::string_view name);  // TTL, IPv4, IPv6, Enabled
bool IsTextDnsValue(std::string_view name);    // the settings stored as text (secrets too)

inline constexpr std::uint32_t kDefaultTTL = 300;

// The server a protocol uses when none is set (empty: the user must give one).
std::string_view DefaultServer(Protocol protocol);
bool UsesZone(Protocol protocol);

// One value the user sets for a protocol, in the order a form shows them (TTL and the
// IPv4/IPv6/Enabled switches aside).
struct EntryField {
    std::string_view value;        // its value name
    std::string_view label;        // what the user calls it for this protocol
    std::string_view placeholder;  // the default, or an example of what to type
    bool required = false;
};
std::vector<EntryField> EntryFields(Protocol protocol);
// Whether the protocol's records take a TTL from the entry.
bool UsesTTL(Protocol protocol);

// A server as a person types it ("dynupdate.no-ip.com", "127.0.0.1:8081") as the entry stores
// it (a base URL for the HTTP protocols: https, or http for the PowerDNS API, which serves no
// TLS itself); a whole address is taken as it is. ServerForForm is the way back: a server
// made by ServerFromForm, or any whole address without blanks around it, is made again from
// what the form shows.
std::string ServerFromForm(Protocol protocol, std::string_view typed);
std::string ServerForForm(Protocol protocol, std::string_view stored);

}  // namespace corvane::dns
