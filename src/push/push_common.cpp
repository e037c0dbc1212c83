#include "push/push_common.h"

#include <algorithm>

#include "core/text_rules.h"

namespace corvane::push {

std::string Dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

namespace {

bool HasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

}  // namespace

// A header line; a value that would start a new header line is refused.
std::string SafeHeader(std::string_view name, std::string_view value) {
    if (HasControl(value)) throw NotifyURLError("the value for " + std::string(name) + " holds a line break");
    return std::string(name) + ": " + std::string(value);
}

bool IsToken(std::string_view text, std::string_view extra) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               extra.find(c) != std::string_view::npos;
    });
}

bool IsDigits(std::string_view text) { return IsToken(text, "") && text.find_first_not_of("0123456789") == std::string_view::npos; }

void RequireHost(const NotifyURL& url, std::string_view what) {
    if (url.host.empty() || url.host == "[]") throw NotifyURLError("it names no " + std::string(what));
}

void RefuseUserInfo(const NotifyURL& url, std::string_view service) {
    if (url.user || url.password) throw NotifyURLError(std::string(service) + " takes no user name or password before @");
}

std::string WebScheme(NotifyURL& url, bool httpByDefault) {
    bool http = url.TakeBoolean("disabletls", httpByDefault);
    return http ? "http://" : "https://";
}

std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    for (std::string_view rest = text; !rest.empty();) {
        const auto end = std::min(rest.find('\n'), rest.size());
        std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) lines.emplace_back(line);
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return lines;
}

std::vector<std::string> CommaList(std::string_view text) {
    std::vector<std::string> items;
    for (std::size_t start = 0; start <= text.size();) {
        const auto end = std::min(text.find(',', start), text.size());
        const std::string item(TrimBlanks(text.substr(start, end - start)));
        if (!item.empty()) items.push_back(item);
        start = end + 1;
    }
    return items;
}

NotifyRequest JsonPost(std::string url, const Json& body) {
    NotifyRequest request;
    request.http.url = std::move(url);
    request.http.headers.push_back("Content-Type: application/json");
    request.http.body = Dump(body);
    return request;
}

}  // namespace corvane::push
