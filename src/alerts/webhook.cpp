#include "alerts/webhook.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>
#include <vector>

#include "alerts/webhook_presets.h"
#include "core/curl_support.h"
#include "core/setting_rules.h"
#include "core/settings_table.h"
#include "core/text_rules.h"
#include "core/utf8.h"

namespace corvane {

namespace {

const std::string* FactNamed(std::string_view name, const WebhookFacts& facts) {
    const std::array<std::pair<std::string_view, const std::string*>, 5> names{{
        {"ComputerName", &facts.computerName},
        {"PublicIPAddress", &facts.publicIPAddress},
        {"LocalIPAddress", &facts.localIPAddress},
        {"PreviousPublicIPAddress", &facts.previousPublicIPAddress},
        {"Time", &facts.time},
    }};
    for (const auto& [known, value] : names) {
        if (EqualsIgnoringCase(name, known)) return value;
    }
    return nullptr;
}

std::string Escaped(const std::string& value, PlaceholderEscaping escaping) {
    switch (escaping) {
    case PlaceholderEscaping::Json: return JsonEscape(value);
    case PlaceholderEscaping::Url: return UrlEncode(value);
    case PlaceholderEscaping::Header: {
        std::string out = value;
        for (char& c : out) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
        }
        return out;
    }
    case PlaceholderEscaping::None: break;
    }
    return value;
}

struct ParsedHeaders {
    std::vector<std::string> lines;  // "Name: value", placeholders filled in
    std::vector<std::string> names;
    std::vector<std::string> values;  // kept out of every log
    std::string error;
};

ParsedHeaders ParseHeaders(std::string_view text, const WebhookFacts& facts) {
    ParsedHeaders parsed;
    const HeaderLines split = SplitHeaderLines(text);
    parsed.error = split.error;
    for (const HeaderLine& line : split.lines) {
        const std::string value = ExpandPlaceholders(line.value, facts, PlaceholderEscaping::Header);
        // "Name;" is how libcurl sends a header with an empty value ("Name:" would remove it).
        parsed.lines.push_back(std::string(line.name) + (value.empty() ? ";" : ": " + value));
        parsed.names.emplace_back(line.name);
        parsed.values.push_back(value);
    }
    return parsed;
}

}  // namespace

WebhookConfig WebhookConfigFrom(const std::function<std::string(std::string_view name)>& valueOf) {
    return {.url = valueOf(webhook_setting::kURL),
            .method = valueOf(webhook_setting::kMethod),
            .contentType = valueOf(webhook_setting::kContentType),
            .headers = valueOf(webhook_setting::kHeaders),
            .body = valueOf(webhook_setting::kBody)};
}

std::string ExpandPlaceholders(std::string_view text, const WebhookFacts& facts, PlaceholderEscaping escaping) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto open = text.find("[[", pos);
        if (open == std::string_view::npos) break;
        const auto close = text.find("]]", open + 2);
        if (close == std::string_view::npos) break;
        out.append(text.substr(pos, open - pos));
        if (const std::string* value = FactNamed(text.substr(open + 2, close - open - 2), facts)) {
            out += Escaped(*value, escaping);
            pos = close + 2;
        } else {
            out += "[[";
            pos = open + 2;
        }
    }
    out.append(text.substr(pos));
    return out;
}

std::string JsonEscape(std::string_view text) {
    const std::string valid = WithValidUtf8(text);
    std::string out;
    out.reserve(valid.size() + 8);
    for (const char c : valid) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (u < 0x20 || u == 0x7F) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", u);
                out += escape;
            } else {
                out += c;
            }
        }
    }
    return out;
}

bool IsJsonContentType(std::string_view contentType) {
    const std::string type = AsciiLowerCase(TrimBlanks(contentType.substr(0, contentType.find(';'))));
    return type == "application/json" || (type.size() > 5 && type.ends_with("+json"));
}

std::string SentContentType(const WebhookConfig& config) {
    const ParsedHeaders headers = ParseHeaders(config.headers, WebhookFacts{});
    for (std::size_t i = 0; i < headers.names.size(); ++i) {
        if (EqualsIgnoringCase(headers.names[i], "Content-Type")) return headers.values[i];
    }
    return config.contentType.empty() ? std::string(kDefaultWebhookContentType) : config.contentType;
}

std::string WithDiscordWait(const std::string& url) {
    curl::Url handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return url;
    char* host = nullptr;
    char* path = nullptr;
    char* query = nullptr;
    curl_url_get(handle.get(), CURLUPART_HOST, &host, 0);
    curl_url_get(handle.get(), CURLUPART_PATH, &path, 0);
    curl_url_get(handle.get(), CURLUPART_QUERY, &query, 0);
    const std::string hostText = host ? AsciiLowerCase(host) : "";
    const bool hook = host && path &&
                      (hostText == "discord.com" || hostText.ends_with(".discord.com") || hostText == "discordapp.com") &&
                      std::string_view(path).starts_with("/api/webhooks/");
    const bool asked = query && ("&" + std::string(query)).find("&wait=") != std::string::npos;
    curl_free(host);
    curl_free(path);
    curl_free(query);
    if (!hook || asked) return url;
    const auto fragment = url.find('#');
    const std::string head = url.substr(0, fragment);
    const std::string tail = fragment == std::string::npos ? "" : url.substr(fragment);
    return head + (head.find('?') == std::string::npos ? "?" : "&") + "wait=true" + tail;
}

WebhookResult SendWebhook(const WebhookConfig& config, const WebhookFacts& facts, const WebhookLimits& limits) {
    WebhookResult result;
    const std::string method = AsciiUpperCase(config.method.empty() ? kDefaultWebhookMethod : config.method);
    if (!IsWebhookMethod(method)) {
        return Failed(result, "the method \"" + Printable(config.method, 20) + "\" is not one of " +
                                  WebhookMethodNames(" and "));
    }
    if (config.url.empty()) return Failed(result, "no URL is set");
    const std::pair<std::string_view, const std::string*> fields[] = {
        {webhook_setting::kURL, &config.url}, {webhook_setting::kHeaders, &config.headers},
        {webhook_setting::kBody, &config.body}};
    for (const auto& [name, text] : fields) {
        if (const auto part = UnfilledPresetPart(*text)) {
            return Failed(result, std::string(name) + " still holds the preset's \"" + std::string(*part) +
                                      "\": put your own value in its place");
        }
    }

    ParsedHeaders headers = ParseHeaders(config.headers, facts);
    if (!headers.error.empty()) return Failed(result, headers.error);

    HttpRequest request;
    request.method = method;
    request.url = WithDiscordWait(ExpandPlaceholders(config.url, facts, PlaceholderEscaping::Url));
    const bool withBody = method != "GET";
    // The body is escaped for the type that is sent, whichever field names it.
    const std::string contentType = SentContentType(config);
    if (withBody) {
        request.body = ExpandPlaceholders(config.body, facts,
                                          IsJsonContentType(contentType) ? PlaceholderEscaping::Json
                                                                         : PlaceholderEscaping::None);
    }
    const bool ownContentType = std::any_of(headers.names.begin(), headers.names.end(),
                                            [](const std::string& name) { return EqualsIgnoringCase(name, "Content-Type"); });
    if (withBody && !ownContentType) request.headers.push_back("Content-Type: " + contentType);
    request.headers.insert(request.headers.end(), headers.lines.begin(), headers.lines.end());
    if (!headers.names.empty()) {
        std::string names;
        for (const auto& name : headers.names) names += (names.empty() ? "" : ", ") + name;
        result.log += "Extra headers: " + names + "\n";
    }
    HttpResult sent = SendHttpRequest(request, limits, headers.values);
    sent.log = result.log + sent.log;
    return sent;
}

}  // namespace corvane
