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

std::string HtmlEscaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// telegram://BOTID:SECRET@telegram?chats=@channel,-100123[:thread][&title=&parsemode=&preview=&notification=]
std::vector<NotifyRequest> Telegram(NotifyURL url, const NotifyMessage& message) {
    if (!url.user || !url.password || !IsDigits(*url.user) || !IsToken(*url.password, "_-"))
        throw NotifyURLError("telegram needs the bot token (digits:letters) before the @");
    if (!EqualsIgnoringCase(url.host, "telegram") || !PathSegments(url.path).empty())
        throw NotifyURLError("telegram's host is the word telegram, with no path");
    const auto chatList = url.Take({"chats", "channels"});
    const std::vector<std::string> chats = chatList ? CommaList(*chatList) : std::vector<std::string>{};
    if (chats.empty()) throw NotifyURLError("telegram needs chats=, the chats to send to");
    std::string parseMode = "None";
    if (const auto value = url.Take("parsemode")) {
        static constexpr std::array<std::string_view, 4> kModes{"None", "Markdown", "HTML", "MarkdownV2"};
        const auto found = std::find_if(kModes.begin(), kModes.end(),
                                        [&](std::string_view mode) { return EqualsIgnoringCase(mode, *value); });
        if (found == kModes.end()) throw NotifyURLError("the option parsemode is not None, Markdown, HTML or MarkdownV2");
        parseMode = *found;
    }
    const std::string title = url.Take("title").value_or(message.title);
    const bool preview = url.TakeBoolean("preview", true);
    const bool notification = url.TakeBoolean("notification", true);
    url.RefuseUnusedOptions("telegram");
    std::string text = message.text;
    if (!title.empty() && parseMode == "None") {
        parseMode = "HTML";
        text = "<b>" + HtmlEscaped(title) + "</b>\n" + HtmlEscaped(message.text);
    }
    const std::string token = *url.user + ":" + *url.password;
    std::vector<NotifyRequest> requests;
    for (const auto& chat : chats) {
        const auto colon = chat.find(':', 1);
        const std::string id = chat.substr(0, colon);
        const bool named = id.size() > 1 && id[0] == '@' && IsToken(id.substr(1), "_");
        const bool numbered = IsDigits(id[0] == '-' ? id.substr(1) : id);
        if (!named && !numbered) throw NotifyURLError("a chat is neither @name nor a number");
        Json body{{"text", text}, {"chat_id", id}};
        if (colon != std::string::npos) {
            const std::string thread = chat.substr(colon + 1);
            if (!IsDigits(thread)) throw NotifyURLError("a chat's thread after : is not a number");
            body["message_thread_id"] = std::stoll(thread);
        }
        if (parseMode != "None") body["parse_mode"] = parseMode;
        body["disable_web_page_preview"] = !preview;
        body["disable_notification"] = !notification;
        NotifyRequest request = JsonPost("https://api.telegram.org/bot" + token + "/sendMessage", body);
        request.check = ReplyCheck::JsonOkTrue;
        request.secrets.push_back(token);
        requests.push_back(std::move(request));
    }
    return requests;
}

std::string FormURL(const PushService&, const PushFormValues& v) {
    // The bot's id and secret are the user and password of the URL.
    const std::string& token = v.at(F::Token);
    const std::size_t colon = token.find(':');
    const std::string login = colon == std::string::npos
                                  ? UrlEncode(token)
                                  : UrlEncode(token.substr(0, colon)) + ":" + UrlEncode(token.substr(colon + 1));
    return "telegram://" + login + "@telegram?chats=" + push_form::EncodedList(v.at(F::Chats));
}

const PushService kService{
    .name = "telegram",
    .schemes = {"telegram"},
    .label = "Telegram",
    .form = {{F::Token, "Bot Token", "The token BotFather gave (digits:letters)", false, "", true},
             {F::Chats, "Chats", "Chat ids or @channel names, separated by commas"}},
    .formURL = &FormURL,
    .build = &Telegram,
};

const PushServices::Registration kRegistration(kService);

}  // namespace

}  // namespace corvane
