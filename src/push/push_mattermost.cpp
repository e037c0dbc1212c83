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

// mattermost://[botname@]host[:port]/HOOKTOKEN[/channel][?icon=&title=&disabletls=]
std::vector<NotifyRequest> Mattermost(NotifyURL url, const NotifyMessage& message) {
    RequireHost(url, "server");
    const auto segments = PathSegments(url.path);
    if (segments.empty() || segments.size() > 2 || !IsToken(segments[0], ""))
        throw NotifyURLError("mattermost needs the hook's token after the server, then a channel if wanted");
    if (url.password) throw NotifyURLError("mattermost takes a bot name before @, no password");
    const std::string title = url.Take("title").value_or(message.title);
    Json body{{"text", title.empty() ? message.text : title + "\n" + message.text}};
    if (url.user && !url.user->empty()) body["username"] = *url.user;
    if (segments.size() == 2) body["channel"] = segments[1];
    if (const auto icon = url.Take("icon")) body[icon->find("://") != std::string::npos ? "icon_url" : "icon_emoji"] = *icon;
    const std::string scheme = WebScheme(url);
    url.RefuseUnusedOptions("mattermost");
    return {JsonPost(scheme + url.Authority() + "/hooks/" + segments[0], body)};
}

std::string FormURL(const PushService& self, const PushFormValues& v) {
    const auto server = push_form::ReadServer(self, F::Server, v.at(F::Server));
    std::string url = "mattermost://" + server.authority + "/" + UrlEncode(v.at(F::Token));
    if (!v.at(F::Channel).empty()) url += "/" + UrlEncode(v.at(F::Channel));
    return url + (server.plainHttp ? "?disabletls=yes" : "");
}

const PushService kService{
    .name = "mattermost",
    .schemes = {"mattermost"},
    .label = "Mattermost",
    .form = {{F::Server, "Server", kPushServerHint},
             {F::Token, "Hook Token", "The part after /hooks/ in the incoming web hook's address", false, "", true},
             {F::Channel, "Channel", "A channel other than the hook's own", true}},
    .formURL = &FormURL,
    .build = &Mattermost,
};

const PushServices::Registration kRegistration(kService);

}  // namespace

}  // namespace corvane
