/*
 * Splits the text of an address source into scheme, host, port, path and query options, or throws
 * std::invalid_argument with the text quoted in front of the reason. The work runs from left to
 * right over views into the caller's text, and a piece is copied into the SourceUrl once it has
 * been cut out. Nothing is percent-decoded: path and option values keep the bytes and the case
 * they were written with.
 */
#include "sources/source_url.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>

namespace corvane {

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char holds for bytes above 0x7f.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

[[noreturn]] void Refuse(std::string_view text, const std::string& why) {
    throw std::invalid_argument("address source \"" + std::string(text) + "\": " + why);
}

}  // namespace

SourceUrl ParseSourceUrl(std::string_view text) {
    SourceUrl url;
    url.text = std::string(text);
    const std::size_t colon = text.find("://");
    if (colon == std::string_view::npos || colon == 0) Refuse(text, "not a URL (scheme://host...)");
    url.scheme = Lower(text.substr(0, colon));
    for (char c : url.scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            Refuse(text, "the scheme is not valid");
    std::string_view rest = text.substr(colon + 3);
    for (char c : rest)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) Refuse(text, "it holds a blank or control character");
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    std::string_view tail = authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);
    if (authority.find('@') != std::string_view::npos) Refuse(text, "a login has no place in an address source");
    std::string_view portText;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) Refuse(text, "an IPv6 host lacks its closing bracket");
        url.host = std::string(authority.substr(1, close - 1));
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') Refuse(text, "text after the IPv6 host");
            portText = after.substr(1);
        }
    } else {
        const std::size_t portColon = authority.rfind(':');
        url.host = Lower(authority.substr(0, portColon));
        if (portColon != std::string_view::npos) portText = authority.substr(portColon + 1);
    }
    // The ends_with test catches "host:", whose port text is empty: from_chars then fails and the
    // URL is refused. Plain "host" skips the block and leaves port unset, so the caller can choose
    // its default.
    if (!portText.empty() || authority.ends_with(':')) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
        if (error != std::errc() || end != portText.data() + portText.size() || value == 0 || value > 65535)
            Refuse(text, "the port is not a number from 1 to 65535");
        url.port = static_cast<std::uint16_t>(value);
    }
    const std::size_t fragment = tail.find('#');
    if (fragment != std::string_view::npos) tail = tail.substr(0, fragment);
    const std::size_t question = tail.find('?');
    url.path = std::string(tail.substr(0, question));
    if (question != std::string_view::npos) {
        std::string_view query = tail.substr(question + 1);
        while (!query.empty()) {
            const std::size_t amp = query.find('&');
            const std::string_view pair = query.substr(0, amp);
            const std::size_t eq = pair.find('=');
            if (!pair.empty()) {
                // Only the first '=' splits, so "k=a=b" gives "a=b", and a key without '=' gets an
                // empty value. The last of repeated keys wins: "a=1&A=2" leaves a single "a" with
                // "2".
                url.query[Lower(pair.substr(0, eq))] =
                    eq == std::string_view::npos ? std::string() : std::string(pair.substr(eq + 1));
            }
            if (amp == std::string_view::npos) break;
            query = query.substr(amp + 1);
        }
    }
    return url;
}

}  // namespace corvane
