#include "alerts/webhook_channel.h"

#include "alerts/alert_channel_kind.h"

#include "core/settings_table.h"

namespace corvane {

namespace setting = webhook_setting;

WebhookFacts WebhookFactsOf(const ChannelMessage& message) {
    return {.computerName = message.facts.computerName,
            .publicIPAddress = message.facts.publicIPAddress,
            .localIPAddress = message.facts.localIPAddress,
            .previousPublicIPAddress = message.previousPublicIPAddress,
            .time = message.regional.FormatLogDateTime(message.time)};
}

WebhookChannel::WebhookChannel(SettingReader read, Limits limits)
    : read_(std::move(read)), limits_(std::move(limits)) {}

std::vector<std::string_view> WebhookChannel::Rows() const {
    return {setting::kEnabled,     setting::kURL,     setting::kMethod,
            setting::kContentType, setting::kHeaders, setting::kBody};
}

ChannelResult WebhookChannel::Send(const ChannelMessage& message) {
    if (!message.test) {
        bool on = false;
        try {
            on = SettingIsOn(read_, setting::kEnabled);
        } catch (const std::exception&) {
        }
        if (!on) return ChannelResult::NotConfigured();
    }
    WebhookConfig config;
    try {
        config = WebhookConfigFrom(read_);
    } catch (const std::exception& e) {
        return ChannelResult::FailedWith(e.what());
    }
    if (message.test && config.url.empty())
        return ChannelResult::NotConfigured(test_message_text::kWebhookURLBlank, setting::kURL);
    // A body template need not name the computer: a receiver can tell a test by its header too.
    if (message.test) config.headers += std::string(config.headers.empty() ? "" : "\n") + kWebhookTestHeader;
    WebhookFacts facts = WebhookFactsOf(message);
    // A test says so where every preset's text starts: at the computer's name.
    if (message.test) facts.computerName += " (TEST)";
    const WebhookResult result = SendWebhook(config, facts, limits_ ? limits_() : WebhookLimits{});
    return result.sent ? ChannelResult::SentWith(result.log) : ChannelResult::FailedWith(result.failure, result.log);
}

namespace {

const AlertChannelKind kWebhookKind{
    .name = "webhook",
    .sendOrder = 3,
    .eventName = "Webhook alert",
    .testSent = test_message_text::kPushSent,
    .failure = FailedSend::Push,
    .make = [](const ChannelSetup& setup) -> std::unique_ptr<MessageChannel> {
        return std::make_unique<WebhookChannel>(setup.read, setup.limits);
    },
};
const AlertChannelKinds::Registration kWebhookRegistration(kWebhookKind);

}  // namespace

}  // namespace corvane
