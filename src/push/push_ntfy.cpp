#include <algorithm>
#include <array>
#include <optional>

#include "core/base64.h"
#include "core/setting_rules.h"
#include "core/text_rules.h"
#include "push/push_common.h"
#include "push/push_service.h"

namespace corvane {

namespace {

using namespace push;
using F = PushField;

// ntfy://[user:password@|:token@]host[:port]/topic[?title=&priority=&tags=...]
std::vector<NotifyRequest> Ntfy(NotifyURL url, const NotifyMessage& message) {
    RequireHost(url, "server");
    const auto topic = PathSegments(url.path);
    if (topic.size() != 1 || !IsToken(topic[0], "-_"))
        throw NotifyURLError("ntfy needs one topic of letters, digits, - and _ after the server");
    std::string scheme = "https";
    if (const auto value = url.Take("scheme")) {
        scheme = AsciiLowerCase(*value);
        if (!IsWebScheme(scheme)) throw NotifyURLError("the option scheme is not http or https");
    }
    if (url.TakeBoolean("disabletls", false)) scheme = "http";
    NotifyRequest request;
    request.http.url = scheme + "://" + url.Authority() + "/" + topic[0];
    auto& headers = request.http.headers;
    headers.push_back(std::string("Content-Type: ") + kPlainTextContentType);
    headers.push_back(SafeHeader("Title", url.Take("title").value_or(message.title)));
    std::string priority = "Default";
    if (const auto value = url.Take("priority")) {
        static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kPriorities{{
            {"1", "Min"}, {"2", "Low"}, {"3", "Default"}, {"4", "High"}, {"5", "Max"}, {"min", "Min"},
            {"low", "Low"}, {"default", "Default"}, {"high", "High"}, {"max", "Max"}, {"urgent", "Max"}}};
        const auto found = std::find_if(kPriorities.begin(), kPriorities.end(),
                                        [&](const auto& p) { return EqualsIgnoringCase(p.first, *value); });
        if (found == kPriorities.end())
            throw NotifyURLError("the option priority is not 1 to 5, min, low, default, high, max or urgent");
        priority = found->second;
    }
    headers.push_back("Priority: " + priority);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kHeaderOptions{{
        {"tags", "Tags"}, {"delay", "Delay"}, {"actions", "Actions"}, {"click", "Click"}, {"attach", "Attach"},
        {"icon", "X-Icon"}, {"filename", "Filename"}, {"email", "Email"}}};
    for (const auto& [key, header] : kHeaderOptions)
        if (const auto value = url.Take(key)) headers.push_back(SafeHeader(header, *value));
    if (!url.TakeBoolean("cache", true)) headers.push_back("Cache: no");
    if (!url.TakeBoolean("firebase", true)) headers.push_back("Firebase: no");
    if (url.user || url.password) {
        const std::string credentials = url.user.value_or("") + ":" + url.password.value_or("");
        headers.push_back("Authorization: Basic " + Base64(credentials));
        request.secrets.push_back(credentials);
    }
    url.RefuseUnusedOptions("ntfy");
    request.http.body = message.text;
    return {request};
}

std::string FormURL(const PushService& self, const PushFormValues& v) {
    const auto server = push_form::ReadServer(self, F::Server, v.at(F::Server));
    const std::string login = v.at(F::Token).empty() ? "" : ":" + UrlEncode(v.at(F::Token)) + "@";
    return "ntfy://" + login + server.authority + "/" + UrlEncode(v.at(F::Topic)) + (server.plainHttp ? "?scheme=http" : "");
}

const PushService kService{
    .name = "ntfy",
    .schemes = {"ntfy"},
    .label = "ntfy",
    .form = {{F::Server, "Server", kPushServerHint, false, "ntfy.sh"},
             {F::Topic, "Topic", "The topic your phone subscribes to"},
             {F::Token, "Access Token", "An access token (tk_...), if the topic is protected", true, "", true}},
    .formURL = &FormURL,
    .build = &Ntfy,
};

const PushServices::Registration kRegistration(kService);

}  // namespace

}  // namespace corvane
