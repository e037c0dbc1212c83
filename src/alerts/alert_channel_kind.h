#pragma once
// The kinds of alert channel every program builds alike (email, text message, web hook): one
// entry each, registered in the file of its channel, with what a caller needs to make one, to
// tell of its sends and to report its test. The service, the desktop program and corvanectl
// build their channels from here; the push targets, which live in the service's hive, are the
// service's own channel beside these.
#include <functional>
#include <memory>
#include <string_view>

#include "alerts/mail_channels.h"
#include "alerts/message_channel.h"
#include "alerts/webhook.h"
#include "core/plugin_registry.h"

namespace corvane {

// Which error window a failed test opens.
enum class FailedSend { Email, TextMessage, Push };

// What the caller gives each channel it makes; what a channel does not use may stay unset.
struct ChannelSetup {
    // Every member has an initializer, so designated initializers may name any subset.
    SettingReader read{};          // the values: stored, shown or fetched
    GatewayLookup gateways{};      // the carrier table, for text messages
    MailChannelHooks mailHooks{};  // the mail channels' stop request, login rule, cleaned recipients
    std::function<WebhookLimits()> limits{};  // the web hook's, asked at each send
};

struct AlertChannelKind {
    std::string_view name;       // the channel's Name(): its metrics label and pending-change mark
    int sendOrder = 0;           // a change goes out through the kinds in this order
    std::string_view eventName;  // "<eventName> sent" / "could not be sent" in the event log
    const char* testSent;        // what a test that went out tells the user
    FailedSend failure;          // the error window of a test that failed
    std::unique_ptr<MessageChannel> (*make)(const ChannelSetup& setup);
};

using AlertChannelKinds = PluginRegistry<AlertChannelKind>;

// The kinds in their send order.
std::vector<const AlertChannelKind*> AlertChannelKindsInSendOrder();

// The kind of that name; a name no kind has is a logic_error (a build fault).
const AlertChannelKind& AlertChannelKindNamed(std::string_view name);

}  // namespace corvane
