#include "push/notify_url.h"

#include "core/http_request.h"
#include "core/setting_rules.h"
#include "core/text_rules.h"

namespace corvane {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsSchemeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

std::string Ordinal(std::size_t n) { return std::to_string(n); }

}  // namespace

std::string PercentDecode(std::string_view text, bool plusIsBlank) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
            if (high < 0 || low < 0) throw NotifyURLError("a % is not followed by two hexadecimal digits");
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (plusIsBlank && text[i] == '+') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::string> PathSegments(std::string_view path) {
    std::vector<std::string> segments;
    for (std::size_t start = 0; start <= path.size();) {
        const auto end = std::min(path.find('/', start), path.size());
        if (end > start) segments.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return segments;
}

NotifyURL ParseNotifyURLText(std::string_view text) {
    NotifyURL url;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) throw NotifyURLError("it holds a blank or a control character (write %20)");
    }
    const auto schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0)
        throw NotifyURLError("it does not start with a scheme such as ntfy://");
    for (const char c : text.substr(0, schemeEnd))
        if (!IsSchemeChar(c)) throw NotifyURLError("it does not start with a scheme such as ntfy://");
    url.scheme = AsciiLowerCase(text.substr(0, schemeEnd));
    std::string_view rest = text.substr(schemeEnd + 3);
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        throw NotifyURLError("it holds a # (write %23)");
    }
    const auto authorityEnd = std::min(rest.find_first_of("/?"), rest.size());
    std::string_view authority = rest.substr(0, authorityEnd);
    rest.remove_prefix(authorityEnd);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        authority.remove_prefix(at + 1);
        const auto colon = userInfo.find(':');
        url.user = PercentDecode(userInfo.substr(0, colon));
        if (colon != std::string_view::npos) url.password = PercentDecode(userInfo.substr(colon + 1));
    }
    std::string_view host = authority;
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        if (close == std::string_view::npos) throw NotifyURLError("its IPv6 address has no closing ]");
        url.host = std::string(host.substr(0, close + 1));
        host.remove_prefix(close + 1);
        if (!host.empty() && host.front() != ':') throw NotifyURLError("its host is not followed by : or /");
        if (!host.empty()) url.port = std::string(host.substr(1));
    } else {
        const auto colon = host.find(':');
        url.host = std::string(host.substr(0, colon));
        if (colon != std::string_view::npos) url.port = std::string(host.substr(colon + 1));
    }
    if (!url.port.empty() || authority.ends_with(":")) {
        if (!ParsePort(url.port)) throw NotifyURLError("its port is not a number from 1 to 65535");
    }
    const auto queryStart = rest.find('?');
    url.rawPath = std::string(rest.substr(0, queryStart));
    url.path = PercentDecode(url.rawPath);
    if (queryStart != std::string_view::npos) {
        url.rawQuery = std::string(rest.substr(queryStart + 1));
        std::string_view query = url.rawQuery;
        for (std::size_t start = 0; start <= query.size();) {
            const auto end = std::min(query.find('&', start), query.size());
            const std::string_view item = query.substr(start, end - start);
            start = end + 1;
            if (item.empty()) continue;
            const auto equals = item.find('=');
            url.query.push_back({PercentDecode(item.substr(0, equals), true),
                                 equals == std::string_view::npos ? std::string()
                                                                  : PercentDecode(item.substr(equals + 1), true)});
        }
    }
    return url;
}

std::optional<std::string> NotifyURL::Take(std::string_view key) {
    std::optional<std::string> value;
    for (auto& item : query) {
        if (EqualsIgnoringCase(item.key, key)) {
            item.used = true;
            value = item.value;  // the last one counts
        }
    }
    return value;
}

std::optional<std::string> NotifyURL::Take(std::initializer_list<std::string_view> keys) {
    std::optional<std::string> value;
    for (const auto key : keys)
        if (auto found = Take(key); found && !value) value = found;
    return value;
}

bool NotifyURL::TakeBoolean(std::string_view key, bool byDefault) {
    const auto value = Take(key);
    if (!value) return byDefault;
    for (std::string_view yes : {"yes", "y", "true", "1"})
        if (EqualsIgnoringCase(*value, yes)) return true;
    for (std::string_view no : {"no", "n", "false", "0"})
        if (EqualsIgnoringCase(*value, no)) return false;
    throw NotifyURLError("the option " + std::string(key) + " is not yes or no");
}

void NotifyURL::RefuseUnusedOptions(std::string_view service) const {
    for (std::size_t i = 0; i < query.size(); ++i) {
        if (!query[i].used) {
            throw NotifyURLError("option " + Ordinal(i + 1) + " of the query is not one that " + std::string(service) +
                                 " takes");
        }
    }
}

std::string NotifyURLForDisplay(std::string_view text) {
    try {
        const NotifyURL url = ParseNotifyURLText(text);
        return OriginForLog(url.scheme, url.host, url.port);
    } catch (const NotifyURLError&) {
        const auto schemeEnd = text.find("://");
        if (schemeEnd == std::string_view::npos || schemeEnd == 0) return "(not a URL)";
        return AsciiLowerCase(text.substr(0, schemeEnd)) + "://(not shown)";
    }
}

}  // namespace corvane
