#pragma once
// The web hook as a channel: one request for each changed address, with the address it replaced.
#include <functional>
#include <string>
#include <vector>

#include "alerts/message_channel.h"
#include "alerts/webhook.h"

namespace corvane {

// Sent with every test request of the web hook.
inline constexpr const char* kWebhookTestHeader = "X-Corvane-Test: yes";

// The placeholders' values for a message.
WebhookFacts WebhookFactsOf(const ChannelMessage& message);

class WebhookChannel : public MessageChannel {
public:
    using Limits = std::function<WebhookLimits()>;
    // limits: asked at each send (the service's stop request); unset, the defaults.
    explicit WebhookChannel(SettingReader read, Limits limits = {});
    std::string_view Name() const override { return "webhook"; }
    std::vector<std::string_view> Rows() const override;
    bool PerAddress() const override { return true; }
    // Off unless WebhookEnabled reads as on (a value that cannot be read is off); a test goes
    // out whatever the switch says, and wants a URL. Rows that cannot be read fail the send.
    ChannelResult Send(const ChannelMessage& message) override;

private:
    SettingReader read_;
    Limits limits_;
};

}  // namespace corvane
