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

// The three parts of a Slack token, joined by - / or , (the same one twice).
std::optional<std::array<std::string, 3>> SlackTokenParts(std::string_view token) {
    const auto separator = token.find_first_of("-/,");
    if (separator == std::string_view::npos) return std::nullopt;
    const char c = token[separator];
    const auto second = token.find(c, separator + 1);
    if (second == std::string_view::npos || token.find(c, second + 1) != std::string_view::npos) return std::nullopt;
    std::array<std::string, 3> parts{std::string(token.substr(0, separator)),
                                     std::string(token.substr(separator + 1, second - separator - 1)),
                                     std::string(token.substr(second + 1))};
    const auto upperOrDigit = [](std::string_view p) {
        return p.size() >= 9 && std::all_of(p.begin(), p.end(), [](char x) {
                   return (x >= 'A' && x <= 'Z') || (x >= '0' && x <= '9');
               });
    };
    if (!upperOrDigit(parts[0]) || !upperOrDigit(parts[1]) || parts[2].size() < 24 || !IsToken(parts[2], ""))
        return std::nullopt;
    return parts;
}

// slack://hook:P1-P2-P3@webhook, slack://xoxb:TOKEN@CHANNEL, slack://[botname@]P1/P2/P3
std::vector<NotifyRequest> Slack(NotifyURL url, const NotifyMessage& message) {
    std::string botname = url.Take("botname").value_or("");
    Json body;
    NotifyRequest request;
    std::optional<std::string> channel;
    const std::string type = AsciiLowerCase(url.user.value_or(""));
    if (url.password && type == "hook") {
        const auto parts = SlackTokenParts(*url.password);
        if (!parts || !EqualsIgnoringCase(url.host, "webhook") || !PathSegments(url.path).empty())
            throw NotifyURLError("a slack web hook is written slack://hook:AAA-BBB-CCC@webhook");
        request.http.url = "https://hooks.slack.com/services/" + (*parts)[0] + "/" + (*parts)[1] + "/" + (*parts)[2];
        request.check = ReplyCheck::SlackWebhookOk;
    } else if (url.password && (type == "xoxb" || type == "xoxp")) {
        if (!IsToken(*url.password, "-") || !IsToken(url.host, "") || !PathSegments(url.path).empty())
            throw NotifyURLError("a slack bot is written slack://xoxb:TOKEN@CHANNEL");
        request.http.url = "https://slack.com/api/chat.postMessage";
        const std::string token = type + "-" + *url.password;
        request.http.headers.push_back("Authorization: Bearer " + token);
        request.secrets.push_back(token);
        request.check = ReplyCheck::JsonOkTrue;
        channel = url.host;
    } else {
        const auto segments = PathSegments(url.path);
        const auto parts = segments.size() == 2 && !url.password
                               ? SlackTokenParts(url.host + "/" + segments[0] + "/" + segments[1])
                               : std::nullopt;
        if (!parts) {
            throw NotifyURLError(
                "slack takes slack://hook:AAA-BBB-CCC@webhook, slack://xoxb:TOKEN@CHANNEL or slack://AAA/BBB/CCC");
        }
        if (url.user && botname.empty()) botname = *url.user;
        request.http.url = "https://hooks.slack.com/services/" + (*parts)[0] + "/" + (*parts)[1] + "/" + (*parts)[2];
        request.check = ReplyCheck::SlackWebhookOk;
    }
    body["text"] = url.Take("title").value_or(message.title);
    if (!botname.empty()) body["username"] = botname;
    Json attachments = Json::array();
    const auto color = url.Take("color");
    std::vector<std::string> lines = Lines(message.text);
    if (lines.size() > 100) lines.resize(100);
    for (const auto& line : lines) {
        Json attachment{{"text", line}};
        if (color) attachment["color"] = *color;
        attachments.push_back(std::move(attachment));
    }
    body["attachments"] = std::move(attachments);
    if (const auto icon = url.Take("icon")) {
        body[icon->find("://") != std::string::npos ? "icon_url" : "icon_emoji"] = *icon;
    }
    if (const auto thread = url.Take("thread_ts")) body["thread_ts"] = *thread;
    if (channel) body["channel"] = *channel;
    url.RefuseUnusedOptions("slack");
    NotifyRequest post = JsonPost(request.http.url, body);
    post.http.headers.insert(post.http.headers.end(), request.http.headers.begin(), request.http.headers.end());
    post.check = request.check;
    post.secrets = request.secrets;
    return {post};
}

std::string FormURL(const PushService&, const PushFormValues& v) {
    // The three parts go with '-' between them: a '/' would end the user info.
    std::string token = v.at(F::Token);
    std::replace(token.begin(), token.end(), '/', '-');
    return "slack://hook:" + UrlEncode(token) + "@webhook";
}

// The host of a web hook URL is a part of its token.
std::string Shown(const NotifyURL& url) {
    return url.password ? url.scheme + "://" + url.Authority() : url.scheme + "://(web hook)";
}

const PushService kService{
    .name = "slack",
    .schemes = {"slack"},
    .label = "Slack",
    .form = {{F::Token, "Web Hook Token", "The part after /services/ in the web hook's address (T.../B.../...)", false, "",
              true}},
    .formURL = &FormURL,
    .build = &Slack,
    .shown = &Shown,
};

const PushServices::Registration kRegistration(kService);

}  // namespace

}  // namespace corvane
