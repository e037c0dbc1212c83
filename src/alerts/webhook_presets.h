#pragma once
// Ready-made web hook settings for the usual push services; the user then fills in the parts
// in angle brackets (a topic, a token, a server).
#include <optional>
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

// The text of a push alert, with the web hook's placeholders: the presets send it, and every
// notification URL gets it under the title "Corvane Alert".
std::string_view PushMessageTemplate();
// The text of a test sent to push targets, under the title "Corvane Alert (TEST)".
std::string_view PushTestMessageTemplate();

// The first of the presets' parts to fill in ("<your topic>", "<application token>", ...) that
// the text still holds, if any.
std::optional<std::string_view> UnfilledPresetPart(std::string_view text);

}  // namespace corvane
