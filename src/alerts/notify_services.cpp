#include "alerts/notify_services.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <optional>

#include "alerts/mail_message.h"
#include "core/setting_rules.h"
#include "core/text_rules.h"

namespace corvane {

namespace {

using Json = nlohmann::ordered_json;

constexpr int kDiscordDefaultColor = 0x50D9FF;
constexpr std::size_t kDiscordEmbedsPerRequest = 10;

std::string Dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

bool HasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

// A header line; a value that would start a new header line is refused.
std::string HeaderLine(std::string_view name, std::string_view value) {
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

std::string WebScheme(NotifyURL& url, bool httpByDefault = false) {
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
    headers.push_back("Content-Type: text/plain; charset=utf-8");
    headers.push_back(HeaderLine("Title", url.Take("title").value_or(message.title)));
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
        if (const auto value = url.Take(key)) headers.push_back(HeaderLine(header, *value));
    if (!url.TakeBoolean("cache", true)) headers.push_back("Cache: no");
    if (!url.TakeBoolean("firebase", true)) headers.push_back("Firebase: no");
    if (url.user || url.password) {
        const std::string credentials = url.user.value_or("") + ":" + url.password.value_or("");
        headers.push_back("Authorization: Basic " + mail::Base64(credentials));
        request.secrets.push_back(credentials);
    }
    url.RefuseUnusedOptions("ntfy");
    request.http.body = message.text;
    return {request};
}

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

std::string FormEncoded(std::string_view text) {
    std::string out = UrlEncode(text);
    for (auto pos = out.find("%20"); pos != std::string::npos; pos = out.find("%20", pos + 1)) out.replace(pos, 3, "+");
    return out;
}

// pushover://shoutrrr:APPTOKEN@USERKEY/?devices=&title=&priority=
std::vector<NotifyRequest> Pushover(NotifyURL url, const NotifyMessage& message) {
    if (!url.password || !IsToken(*url.password, "")) throw NotifyURLError("pushover needs the application token as the password before @");
    if (!IsToken(url.host, "")) throw NotifyURLError("pushover needs the user or group key after the @");
    if (!PathSegments(url.path).empty()) throw NotifyURLError("pushover takes no path");
    std::string form = "device=" + FormEncoded(url.Take("devices").value_or("")) + "&message=" + FormEncoded(message.text);
    if (const auto value = url.Take("priority")) {
        if (*value != "-2" && *value != "-1" && *value != "0" && *value != "1")
            throw NotifyURLError("the option priority is not -2, -1, 0 or 1");
        form += "&priority=" + *value;
    }
    const std::string title = url.Take("title").value_or(message.title);
    if (!title.empty()) form += "&title=" + FormEncoded(title);
    form += "&token=" + FormEncoded(*url.password) + "&user=" + FormEncoded(url.host);
    url.RefuseUnusedOptions("pushover");
    NotifyRequest request;
    request.http.url = "https://api.pushover.net/1/messages.json";
    request.http.headers.push_back("Content-Type: application/x-www-form-urlencoded");
    request.http.body = std::move(form);
    request.secrets = {*url.password, url.host};
    return {request};
}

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
            if (method != "POST" && method != "PUT" && method != "GET" && method != "PATCH")
                throw NotifyURLError("the option method is not POST, PUT, PATCH or GET");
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
                headers.push_back(HeaderLine(HeaderName(item.key.substr(1)), item.value));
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
    if (contentType.empty()) contentType = json ? "application/json" : "text/plain; charset=utf-8";
    NotifyRequest request;
    request.http.method = method;
    std::string userInfo;
    if (url.user || url.password) {
        userInfo = UrlEncode(url.user.value_or("")) + (url.password ? ":" + UrlEncode(*url.password) : "") + "@";
    }
    request.http.url = scheme + userInfo + url.Authority() + url.rawPath + (forwarded.empty() ? "" : "?" + forwarded);
    request.http.headers.push_back(HeaderLine("Content-Type", contentType));
    request.http.headers.push_back(HeaderLine("Accept", contentType));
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

using Builder = std::vector<NotifyRequest> (*)(NotifyURL, const NotifyMessage&);

struct Service {
    std::string_view scheme;
    std::string_view kind;
    Builder build;
};

constexpr std::array<Service, 10> kServices{{
    {"ntfy", "ntfy", &Ntfy},
    {"discord", "discord", &Discord},
    {"slack", "slack", &Slack},
    {"mattermost", "mattermost", &Mattermost},
    {"gotify", "gotify", &Gotify},
    {"telegram", "telegram", &Telegram},
    {"pushover", "pushover", &Pushover},
    {"generic", "generic", &Generic},
    {"generic+https", "generic", &Generic},
    {"generic+http", "generic", &Generic},
}};

const Service& ServiceOf(const NotifyURL& url) {
    for (const Service& service : kServices)
        if (service.scheme == url.scheme) return service;
    throw NotifyURLError(
        "the scheme is not one of ntfy, discord, slack, mattermost, gotify, telegram, pushover and generic");
}

// Why an answered request did not deliver, or nothing.
std::optional<std::string> RefusedReply(const NotifyRequest& request, const HttpResult& result) {
    switch (request.check) {
    case ReplyCheck::Status2xx: return std::nullopt;
    case ReplyCheck::SlackWebhookOk: {
        const std::string_view reply = TrimBlanks(result.reply);
        if (reply.empty() || reply == "ok") return std::nullopt;
        return "the reply is not \"ok\"";
    }
    case ReplyCheck::JsonOkTrue: {
        const auto reply = nlohmann::json::parse(result.reply, nullptr, false);
        if (reply.is_object() && reply.value("ok", false) == true) return std::nullopt;
        return "the reply does not say \"ok\": true";
    }
    }
    return std::nullopt;
}

}  // namespace

std::string NotifyKind(std::string_view url) { return std::string(ServiceOf(ParseNotifyURLText(url)).kind); }

std::vector<NotifyRequest> NotifyRequests(std::string_view text, const NotifyMessage& message) {
    NotifyURL url = ParseNotifyURLText(text);
    return ServiceOf(url).build(std::move(url), message);
}

void CheckNotifyURL(std::string_view url) { NotifyRequests(url, {"Corvane Alert", "test"}); }

std::string NotifyTargetForDisplay(std::string_view text) {
    try {
        const NotifyURL url = ParseNotifyURLText(text);
        if (url.scheme == "pushover") return url.scheme + "://(user key)";
        if (url.scheme == "slack" && !url.password) return url.scheme + "://(web hook)";
    } catch (const NotifyURLError&) {
    }
    return NotifyURLForDisplay(text);
}

std::vector<NotifyTargetLine> NotifyTargetLines(std::string_view text) {
    std::vector<NotifyTargetLine> targets;
    int number = 0;
    for (std::size_t start = 0; start < text.size();) {
        const auto end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = TrimBlanks(line);
        if (!line.empty() && line.front() != '#') targets.push_back({number, std::string(line)});
    }
    return targets;
}

HttpResult SendNotification(std::string_view url, const NotifyMessage& message, const HttpLimits& limits) {
    HttpResult outcome;
    const std::string shown = NotifyTargetForDisplay(url);
    std::vector<NotifyRequest> requests;
    try {
        requests = NotifyRequests(url, message);
    } catch (const NotifyURLError& e) {
        return Failed(outcome, shown + ": " + e.what());
    }
    outcome.sent = true;
    for (const NotifyRequest& request : requests) {
        HttpResult result = SendHttpRequest(request.http, limits, request.secrets);
        outcome.log += result.log;
        outcome.status = result.status;
        if (result.sent) {
            if (const auto refused = RefusedReply(request, result)) result = Failed(result, *refused);
        }
        if (!result.sent && outcome.failure.empty()) {
            outcome.sent = false;
            outcome.failure = shown + ": " + result.failure;
        }
    }
    if (!outcome.sent) outcome.log += "Failed: " + outcome.failure + "\n";
    return outcome;
}

}  // namespace corvane
