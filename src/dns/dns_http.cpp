#include "dns/dns_http.h"

namespace corvane::dns {

std::string HostForLog(const std::string& url) { return UrlForLog(url); }

std::string QueryValue(std::string_view text) {
    // ':' stays, so an IPv6 address reads as itself in the request.
    return UrlEncode(text, ":");
}

}  // namespace corvane::dns
