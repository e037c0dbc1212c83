#pragma once
// Ready-made web hook settings for the usual push services; the user then fills in the parts
// in angle brackets (a topic, a token, a server).
#include <span>
#include <string_view>

namespace corvane {

struct WebhookPreset {
    std::string_view name;  // as shown in the preset list
    std::string_view url;
    std::string_view method;
    std::string_view contentType;
    std::string_view headers;
    std::string_view body;
};

// ntfy, Discord, Slack-compatible chat, Gotify and a generic JSON document, in that order.
std::span<const WebhookPreset> WebhookPresets();

}  // namespace corvane
