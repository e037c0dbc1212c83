#include "desktop/notify_target_forms.h"

#include "core/http_request.h"
#include "core/setting_rules.h"
#include "core/text_rules.h"

namespace corvane {

namespace {

using F = NotifyField;

constexpr const char* kServerHint = "The server's name, with :port if needed; http:// first for a server without TLS";

// A server as typed: "host", "host:port", or either after http:// or https://.
struct Server {
    // Host and optional port, without scheme or trailing slashes.
    std::string authority;
    bool plainHttp = false;
};

Server ReadServer(const std::string& label, std::string text) {
    Server server;
    for (const auto& [prefix, plain] : {std::pair{"http://", true}, std::pair{"https://", false}}) {
        if (StartsWithIgnoringCase(text, prefix)) {
            text.erase(0, std::string_view(prefix).size());
            server.plainHttp = plain;
        }
    }
    while (!text.empty() && text.back() == '/') text.pop_back();
    const bool hostChars = !text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                                    "0123456789.-_:[]") == std::string::npos;
    if (!hostChars)
        throw NotifyFormError("The " + label + " must be a server name, with :port if needed (for example "
                              "push.example.com:8080).");
    server.authority = text;
    return server;
}

// A value that stands as the host of the URL (a Discord web hook id, a Pushover user key).
std::string HostPart(const std::string& label, const std::string& text) {
    // Refused rather than encoded, since the value takes the host's place in the URL. An empty
    // text would pass here; the callers' fields are required, so NotifyTargetURL has already
    // turned that away.
    if (text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.") !=
        std::string::npos)
        throw NotifyFormError("The " + label + " may hold only letters, digits, '-', '_' and '.'.");
    return text;
}

// A comma-separated list, each item encoded and blanks around the commas dropped.
std::string EncodedList(const std::string& text) {
    std::string out;
    for (const auto& item : Split(',', text)) {
        const std::string_view trimmed = TrimBlanks(item);
        // Empty items vanish: " 12, ,34 " becomes "12,34". The commas between items are added
        // after encoding and stay plain.
        if (trimmed.empty()) continue;
        out += (out.empty() ? "" : ",") + UrlEncode(trimmed);
    }
    return out;
}

}  // namespace

const std::vector<NotifyServiceForm>& NotifyServiceForms() {
    // Built on the first call and kept for the whole run, so references into it stay valid. The
    // names are also the keys NotifyTargetURL compares with: a renamed or added service needs its
    // branch there too, or it falls through to the web hook code at the end.
    static const std::vector<NotifyServiceForm> forms{
        {"ntfy",
         {{F::Server, "Server", kServerHint, false, "ntfy.sh"},
          {F::Topic, "Topic", "The topic your phone subscribes to"},
          {F::Token, "Access Token", "An access token (tk_...), if the topic is protected", true}}},
        {"Discord",
         {{F::WebhookID, "Webhook ID", "The number after /api/webhooks/ in the web hook's address"},
          {F::Token, "Webhook Token", "The part after the web hook id in its address"}}},
        {"Slack",
         {{F::Token, "Webhook Token", "The part after /services/ in the web hook's address (T.../B.../...)"}}},
        {"Mattermost",
         {{F::Server, "Server", kServerHint},
          {F::Token, "Hook Token", "The part after /hooks/ in the incoming web hook's address"},
          {F::Channel, "Channel", "A channel other than the hook's own", true}}},
        {"Gotify",
         {{F::Server, "Server", kServerHint}, {F::Token, "Application Token", "The token of a Gotify application"}}},
        {"Telegram",
         {{F::Token, "Bot Token", "The token BotFather gave (digits:letters)"},
          {F::Chats, "Chats", "Chat ids or @channel names, separated by commas"}}},
        {"Pushover",
         {{F::UserKey, "User Key", "Your user or group key"},
          {F::Token, "Application Token", "The API token of your Pushover application"},
          {F::Devices, "Devices", "Device names separated by commas; every device when blank", true}}},
        {"Web hook",
         {{F::Address, "Address", "The web hook's address, http:// or https://; the alert text is its body"}}},
    };
    return forms;
}

std::string NotifyTargetURL(const NotifyServiceForm& form, const NotifyFormValues& values) {
    std::map<NotifyField, std::string> v;
    std::map<NotifyField, std::string> labels;
    for (const NotifyFormField& field : form.fields) {
        const auto found = values.find(field.field);
        std::string text(found == values.end() ? std::string_view() : TrimBlanks(found->second));
        if (text.empty() && !field.optional) throw NotifyFormError(std::string("The ") + field.label + " cannot be blank.");
        v[field.field] = std::move(text);
        labels[field.field] = field.label;
    }
    const std::string name = form.name;
    if (name == "ntfy") {
        const Server server = ReadServer(labels[F::Server], v[F::Server]);
        const std::string login = v[F::Token].empty() ? "" : ":" + UrlEncode(v[F::Token]) + "@";
        return "ntfy://" + login + server.authority + "/" + UrlEncode(v[F::Topic]) +
               (server.plainHttp ? "?scheme=http" : "");
    }
    if (name == "Discord")
        return "discord://" + UrlEncode(v[F::Token]) + "@" + HostPart(labels[F::WebhookID], v[F::WebhookID]);
    if (name == "Slack") {
        // The three parts go with '-' between them: a '/' would end the user info.
        std::string token = v[F::Token];
        for (char& c : token)
            if (c == '/') c = '-';
        return "slack://hook:" + UrlEncode(token) + "@webhook";
    }
    if (name == "Mattermost" || name == "Gotify") {
        const Server server = ReadServer(labels[F::Server], v[F::Server]);
        std::string url = (name == "Gotify" ? "gotify://" : "mattermost://") + server.authority + "/" +
                          UrlEncode(v[F::Token]);
        if (!v[F::Channel].empty()) url += "/" + UrlEncode(v[F::Channel]);
        return url + (server.plainHttp ? "?disabletls=yes" : "");
    }
    if (name == "Telegram") {
        // The bot's id and secret are the user and password of the URL.
        const std::string& token = v[F::Token];
        const std::size_t colon = token.find(':');
        const std::string login = colon == std::string::npos
                                      ? UrlEncode(token)
                                      : UrlEncode(token.substr(0, colon)) + ":" + UrlEncode(token.substr(colon + 1));
        return "telegram://" + login + "@telegram?chats=" + EncodedList(v[F::Chats]);
    }
    if (name == "Pushover") {
        std::string url = "pushover://shoutrrr:" + UrlEncode(v[F::Token]) + "@" + HostPart(labels[F::UserKey], v[F::UserKey]) + "/";
        if (!v[F::Devices].empty()) url += "?devices=" + EncodedList(v[F::Devices]);
        return url;
    }
    // A web hook's address is the one thing typed whole: the shortcut form forwards its query.
    const std::string& address = v[F::Address];
    const std::size_t afterScheme = address.find("://") + 3;
    if (HasWebScheme(address) && address.size() > afterScheme)
        return "generic+" + AsciiLowerCase(address.substr(0, afterScheme - 3)) + "://" + address.substr(afterScheme);
    throw NotifyFormError("The " + labels[F::Address] + " must start with http:// or https://.");
}

}  // namespace corvane
