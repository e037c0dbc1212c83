#include <algorithm>
#include <array>
#include <optional>

#include "core/setting_rules.h"
#include "core/text_rules.h"
#include "push/push_common.h"
#include "push/push_service.h"

namespace corvane {

namespace {

using namespace push;
using F = PushField;

// "@userAgent" gives "User-Agent": each word capitalised, a "-" before an inner capital.
std::string HeaderName(std::string_view key) {
    std::string out;
    bool wordStart = true;
    for (const char c : key) {
        if (c == '-' || c == '_') {
            out += '-';
            wordStart = true;
            continue;
        }
        if (c >= 'A' && c <= 'Z' && !wordStart) out += '-';
        out += wordStart && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        wordStart = false;
    }
    return out;
}

// generic://host[:port]/path[?template=json&method=&contenttype=&titlekey=&messagekey=&disabletls=
// &@Header=value&$field=value&__name=forwarded&other=forwarded]; generic+https://... forwards all.
std::vector<NotifyRequest> Generic(NotifyURL url, const NotifyMessage& message) {
    RequireHost(url, "server");
    const bool shortcut = url.scheme != "generic";
    if (shortcut && url.scheme != "generic+https" && url.scheme != "generic+http")
        throw NotifyURLError("the scheme is not generic, generic+https or generic+http");
    std::string scheme = shortcut ? url.scheme.substr(8) + "://" : "https://";
    std::string method = "POST";
    bool json = false;
    std::string contentType, titleKey = "title", messageKey = "message";
    std::vector<std::string> headers;
    Json body = Json::object();
    std::string forwarded;
    std::vector<std::string> secrets;
    const auto forward = [&](std::string_view key, std::string_view value, bool hadValue) {
        forwarded += (forwarded.empty() ? "" : "&") + UrlEncode(key) + (hadValue ? "=" + UrlEncode(value) : "");
    };
    if (shortcut) {
        forwarded = url.rawQuery;
    } else {
        if (const auto value = url.Take("template")) {
            if (!EqualsIgnoringCase(*value, "json") && !value->empty())
                throw NotifyURLError("the option template is json or nothing");
            json = !value->empty();
        }
        if (const auto value = url.Take("method")) {
            method = AsciiUpperCase(*value);
            if (!IsWebhookMethod(method)) throw NotifyURLError("the option method is not " + WebhookMethodNames(" or "));
        }
        contentType = url.Take("contenttype").value_or("");
        titleKey = url.Take("titlekey").value_or(titleKey);
        messageKey = url.Take("messagekey").value_or(messageKey);
        if (url.TakeBoolean("disabletls", false)) scheme = "http://";
        const auto items = url.rawQuery;
        for (auto& item : url.query) {
            if (item.used) continue;
            item.used = true;
            if (item.key.starts_with("@") && item.key.size() > 1) {
                headers.push_back(SafeHeader(HeaderName(item.key.substr(1)), item.value));
                secrets.push_back(item.value);
            } else if (item.key.starts_with("$") && item.key.size() > 1) {
                if (!json) throw NotifyURLError("a $ field of the body needs template=json");
                body[item.key.substr(1)] = item.value;
            } else if (item.key.starts_with("__") && item.key.size() > 2) {
                forward(item.key.substr(2), item.value, true);
            } else {
                forward(item.key, item.value, true);
            }
        }
    }
    if (contentType.empty()) contentType = json ? "application/json" : kPlainTextContentType;
    NotifyRequest request;
    request.http.method = method;
    std::string userInfo;
    if (url.user || url.password) {
        userInfo = UrlEncode(url.user.value_or("")) + (url.password ? ":" + UrlEncode(*url.password) : "") + "@";
    }
    request.http.url = scheme + userInfo + url.Authority() + url.rawPath + (forwarded.empty() ? "" : "?" + forwarded);
    request.http.headers.push_back(SafeHeader("Content-Type", contentType));
    request.http.headers.push_back(SafeHeader("Accept", contentType));
    request.http.headers.insert(request.http.headers.end(), headers.begin(), headers.end());
    if (json) {
        Json document{{messageKey, message.text}};
        if (!message.title.empty()) document[titleKey] = message.title;
        for (auto& [key, value] : body.items()) document[key] = value;
        request.http.body = Dump(document);
    } else {
        request.http.body = message.text;
    }
    request.secrets = std::move(secrets);
    return {request};
}

// A web hook's address is the one thing typed whole: the shortcut form forwards its query.
std::string FormURL(const PushService& self, const PushFormValues& v) {
    const std::string& address = v.at(F::Address);
    const std::size_t afterScheme = address.find("://") + 3;
    if (HasWebScheme(address) && address.size() > afterScheme)
        return "generic+" + AsciiLowerCase(address.substr(0, afterScheme - 3)) + "://" + address.substr(afterScheme);
    throw PushFormError("The " + push_form::LabelOf(self, F::Address) + " must start with http:// or https://.");
}

const PushService kService{
    .name = "generic",
    .schemes = {"generic", "generic+https", "generic+http"},
    .label = "Web hook",
    .form = {{F::Address, "Address", "The web hook's address, http:// or https://; the alert text is its body", false, "",
              true}},
    .formURL = &FormURL,
    .build = &Generic,
};

const PushServices::Registration kRegistration(kService);

}  // namespace

}  // namespace corvane
