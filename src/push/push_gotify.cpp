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

// gotify://host[:port][/subpath]/APPTOKEN[?title=&priority=&disabletls=&useheader=]
std::vector<NotifyRequest> Gotify(NotifyURL url, const NotifyMessage& message) {
    RefuseUserInfo(url, "gotify");
    RequireHost(url, "server");
    auto segments = PathSegments(url.path);
    if (segments.empty() || !IsToken(segments.back(), "._-"))
        throw NotifyURLError("gotify needs the application token as the last part of the path");
    const std::string token = segments.back();
    segments.pop_back();
    std::string subpath;
    for (const auto& segment : segments) subpath += "/" + segment;
    int priority = 0;
    if (const auto value = url.Take("priority")) {
        try {
            std::size_t used = 0;
            priority = std::stoi(*value, &used);
            if (used != value->size()) throw std::invalid_argument("priority");
        } catch (const std::exception&) {
            throw NotifyURLError("the option priority is not a whole number");
        }
    }
    const std::string title = url.Take("title").value_or(message.title);
    const std::string scheme = WebScheme(url);
    const bool inHeader = url.TakeBoolean("useheader", false);
    url.RefuseUnusedOptions("gotify");
    NotifyRequest request = JsonPost(scheme + url.Authority() + subpath + "/message" +
                                         (inHeader ? "" : "?token=" + UrlEncode(token)),
                                     Json{{"message", message.text}, {"title", title}, {"priority", priority}});
    if (inHeader) request.http.headers.push_back("X-Gotify-Key: " + token);
    request.secrets.push_back(token);
    return {request};
}

std::string FormURL(const PushService& self, const PushFormValues& v) {
    const auto server = push_form::ReadServer(self, F::Server, v.at(F::Server));
    return "gotify://" + server.authority + "/" + UrlEncode(v.at(F::Token)) + (server.plainHttp ? "?disabletls=yes" : "");
}

const PushService kService{
    .name = "gotify",
    .schemes = {"gotify"},
    .label = "Gotify",
    .form = {{F::Server, "Server", kPushServerHint},
             {F::Token, "Application Token", "The token of a Gotify application", false, "", true}},
    .formURL = &FormURL,
    .build = &Gotify,
};

const PushServices::Registration kRegistration(kService);

}  // namespace

}  // namespace corvane
