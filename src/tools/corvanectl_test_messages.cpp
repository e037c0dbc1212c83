#include "tools/corvanectl_test_messages.h"

#include <iostream>

#include "alerts/mail_channels.h"
#include "alerts/webhook_channel.h"
#include "core/regional_settings.h"
#include "core/settings_table.h"
#include "protocol/named_values.h"
#include "tools/corvanectl_failure.h"

namespace corvanectl {

using corvane::ChannelResult;
using corvane::TServiceSettings;
namespace text = corvane::test_message_text;

namespace {

// The settings as the service saved them: the record's rows, and those carried by name.
corvane::SettingReader SavedSettings(TServiceSettings settings, corvane::NamedValues named = {}) {
    return [settings = std::move(settings), named = std::move(named)](std::string_view name) {
        if (const corvane::SettingRow* row = corvane::FindSetting(name); row && row->InRecord())
            return corvane::SettingText(settings, *row);
        const std::string* found = corvane::FindNamedValue(named, name);
        return found ? *found : std::string();
    };
}

// A test tells no change: the previous address is the current one.
corvane::ChannelMessage TestMessage(Service& service) {
    const corvane::StringList status = service.Status();
    corvane::ChannelMessage message;
    message.facts = {.computerName = status[1], .publicIPAddress = status[2], .localIPAddress = status[3],
                     .publicIPv6Address = std::nullopt};
    message.previousPublicIPAddress = status[2];
    message.time = corvane::LocalTimeNow();
    message.regional = corvane::RegionalSettings::FromProcessLocale();
    message.test = true;
    return message;
}

// The success line, or the failure: what is missing, the error, or the session's log.
int Told(const ChannelResult& result, const char* success) {
    if (result.error) std::rethrow_exception(result.error);
    if (result.outcome == ChannelResult::Outcome::NotConfigured) throw Failure{kFailed, result.reason};
    if (!result.Sent()) throw Failure{kFailed, result.log.empty() ? result.reason : result.log};
    std::cout << success << '\n';
    return kSuccess;
}

}  // namespace

int TestEmail(Service& service) {
    corvane::EmailChannel channel(SavedSettings(service.Settings()));
    return Told(channel.Send(TestMessage(service)), text::kEmailSent);
}

int TestTextMessage(Service& service) {
    const TServiceSettings settings = service.Settings();
    const auto providers = service.Providers();
    corvane::TextMessageChannel channel(SavedSettings(settings), corvane::GatewaysOf(providers));
    return Told(channel.Send(TestMessage(service)), text::kTextMessageSent);
}

int TestPush(Service& service) {
    corvane::WebhookChannel channel(SavedSettings(corvane::InitialServiceSettings(), service.NamedSettings()));
    return Told(channel.Send(TestMessage(service)), text::kPushSent);
}

}  // namespace corvanectl
