#pragma once
// What a DNS entry is made of, as the service stores it and its clients send it with
// SaveDnsEntry: the value names. What each provider takes of them is its own (providers/).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::dns {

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
bool IsStateDnsValue(std::string_view name);   // the Last* values
bool IsNumberDnsValue(std::string_view name);  // TTL, IPv4, IPv6, Enabled
bool IsTextDnsValue(std::string_view name);    // the settings stored as text (secrets too)

inline constexpr std::uint32_t kDefaultTTL = 300;

}  // namespace corvane::dns
