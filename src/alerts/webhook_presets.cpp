#include "alerts/webhook_presets.h"

#include <array>
#include <string>

#include "alerts/alert_messages.h"
#include "core/http_request.h"

namespace corvane {

namespace {

#define CORVANE_PUSH_MESSAGE                                                                          \
    "[[ComputerName]]: the public IP address changed from [[PreviousPublicIPAddress]] to "            \
    "[[PublicIPAddress]] (local address [[LocalIPAddress]], [[Time]])"

// The title of every alert, where a preset sets one.
const std::string kNtfyHeaders = std::string("Title: ") + kAlertSubject;
const std::string kGotifyBody =
    std::string("{\"title\": \"") + kAlertSubject + "\", \"message\": \"" CORVANE_PUSH_MESSAGE "\", \"priority\": 5}";

const std::array<WebhookPreset, 5> kPresets{{
    {"ntfy", "https://ntfy.sh/<your topic>", "POST", kPlainTextContentType, kNtfyHeaders, CORVANE_PUSH_MESSAGE},
    {"Discord", "https://discord.com/api/webhooks/<id>/<token>", "POST", "application/json", "",
     "{\"content\": \"" CORVANE_PUSH_MESSAGE "\"}"},
    {"Slack, Mattermost, Rocket.Chat", "https://hooks.slack.com/services/<your hook>", "POST", "application/json",
     "", "{\"text\": \"" CORVANE_PUSH_MESSAGE "\"}"},
    {"Gotify", "https://<your gotify server>/message", "POST", "application/json",
     "X-Gotify-Key: <application token>", kGotifyBody},
    {"Generic JSON", "https://<your server>/corvane", "POST", "application/json", "",
     "{\"computerName\": \"[[ComputerName]]\", \"publicIPAddress\": \"[[PublicIPAddress]]\", "
     "\"previousPublicIPAddress\": \"[[PreviousPublicIPAddress]]\", \"localIPAddress\": \"[[LocalIPAddress]]\", "
     "\"time\": \"[[Time]]\"}"},
}};

constexpr std::string_view kPushMessage = CORVANE_PUSH_MESSAGE;
constexpr std::string_view kPushTestMessage =
    "TEST: [[ComputerName]] has the public IP address [[PublicIPAddress]] (local address [[LocalIPAddress]], "
    "[[Time]]); a test, not a change.";

#undef CORVANE_PUSH_MESSAGE

}  // namespace

std::span<const WebhookPreset> WebhookPresets() { return kPresets; }

std::string_view PushMessageTemplate() { return kPushMessage; }

std::string_view PushTestMessageTemplate() { return kPushTestMessage; }

std::optional<std::string_view> UnfilledPresetPart(std::string_view text) {
    for (const WebhookPreset& preset : kPresets) {
        for (const std::string_view field : {preset.url, preset.headers, preset.body}) {
            for (auto open = field.find('<'); open != std::string_view::npos; open = field.find('<', open + 1)) {
                const auto close = field.find('>', open);
                if (close == std::string_view::npos) break;
                const std::string_view part = field.substr(open, close - open + 1);
                if (text.find(part) != std::string_view::npos) return part;
            }
        }
    }
    return std::nullopt;
}

}  // namespace corvane
