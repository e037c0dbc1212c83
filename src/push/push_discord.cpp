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

constexpr int kDiscordDefaultColor = 0x50D9FF;
constexpr std::size_t kDiscordEmbedsPerRequest = 10;

// discord://token@webhookid[?title=&username=&avatar=&color=&splitLines=&thread_id=]
std::vector<NotifyRequest> Discord(NotifyURL url, const NotifyMessage& message) {
    if (!IsDigits(url.host)) throw NotifyURLError("discord needs the web hook's number after the @");
    if (!url.user || !IsToken(*url.user, "-_.") || url.password)
        throw NotifyURLError("discord needs the web hook's token before the @");
    if (!url.path.empty() && url.path != "/") throw NotifyURLError("Corvane sends text to discord, not raw JSON (/raw)");
    if (url.TakeBoolean("json", false)) throw NotifyURLError("Corvane sends text to discord, not raw JSON (json=yes)");
    const std::string title = url.Take("title").value_or(message.title);
    const auto username = url.Take("username");
    const auto avatar = url.Take({"avatar", "avatarurl"});
    int color = kDiscordDefaultColor;
    if (const auto value = url.Take("color")) {
        try {
            std::size_t used = 0;
            color = std::stoi(*value, &used, 0);
            if (used != value->size() || color < 0 || color > 0xFFFFFF) throw std::out_of_range("color");
        } catch (const std::exception&) {
            throw NotifyURLError("the option color is not a colour such as 0x50D9FF");
        }
    }
    const bool splitLines = url.TakeBoolean("splitlines", true);
    std::string target = "https://discord.com/api/webhooks/" + url.host + "/" + *url.user + "?wait=true";
    if (const auto thread = url.Take("thread_id")) {
        if (!IsDigits(*thread)) throw NotifyURLError("the option thread_id is not a number");
        target += "&thread_id=" + *thread;
    }
    url.RefuseUnusedOptions("discord");

    std::vector<std::string> lines = splitLines ? Lines(message.text) : std::vector<std::string>{message.text};
    if (lines.empty()) lines.emplace_back(message.text);
    std::vector<NotifyRequest> requests;
    for (std::size_t first = 0; first < lines.size(); first += kDiscordEmbedsPerRequest) {
        Json embeds = Json::array();
        for (std::size_t i = first; i < std::min(lines.size(), first + kDiscordEmbedsPerRequest); ++i) {
            Json embed;
            if (i == 0 && !title.empty()) embed["title"] = title;
            embed["description"] = lines[i];
            embed["color"] = color;
            embeds.push_back(std::move(embed));
        }
        Json body{{"embeds", std::move(embeds)}};
        if (username) body["username"] = *username;
        if (avatar) body["avatar_url"] = *avatar;
        requests.push_back(JsonPost(target, body));
    }
    return requests;
}

std::string FormURL(const PushService& self, const PushFormValues& v) {
    return "discord://" + UrlEncode(v.at(F::Token)) + "@" + push_form::HostPart(self, F::WebhookID, v.at(F::WebhookID));
}

const PushService kService{
    .name = "discord",
    .schemes = {"discord"},
    .label = "Discord",
    .form = {{F::WebhookID, "Web Hook ID", "The number after /api/webhooks/ in the web hook's address"},
             {F::Token, "Web Hook Token", "The part after the web hook id in its address", false, "", true}},
    .formURL = &FormURL,
    .build = &Discord,
};

const PushServices::Registration kRegistration(kService);

}  // namespace

}  // namespace corvane
