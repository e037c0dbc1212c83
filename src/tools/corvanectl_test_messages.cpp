#include "tools/corvanectl_test_messages.h"

#include <iostream>
#include <memory>
#include <optional>

#include "alerts/alert_channel_kind.h"
#include "core/regional_settings.h"
#include "core/settings_table.h"
#include "protocol/named_values.h"
#include "tools/corvanectl_failure.h"

namespace corvanectl {

using corvane::ChannelResult;
using corvane::TServiceSettings;

namespace {

// The settings as the service saved them: the record's rows, and those carried by name, each
// fetched once and only when a channel reads one.
corvane::SettingReader SavedSettings(Service& service) {
    auto record = std::make_shared<std::optional<TServiceSettings>>();
    auto named = std::make_shared<std::optional<corvane::NamedValues>>();
    return [&service, record, named](std::string_view name) {
        if (const corvane::SettingRow* row = corvane::FindSetting(name); row && row->InRecord()) {
            if (!*record) *record = service.Settings();
            return corvane::SettingText(**record, *row);
        }
        if (!*named) *named = service.NamedSettings();
        const std::string* found = corvane::FindNamedValue(**named, name);
        return found ? *found : std::string();
    };
}

// The carrier table, fetched when a text message first needs a gateway.
corvane::GatewayLookup SavedGateways(Service& service) {
    auto providers = std::make_shared<std::optional<std::vector<corvane::TCellularProvider>>>();
    return [&service, providers](int position) {
        if (!*providers) *providers = service.Providers();
        return corvane::GatewaysOf(**providers)(position);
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

int TestChannel(Service& service, std::string_view kindName) {
    const corvane::AlertChannelKind& kind = corvane::AlertChannelKindNamed(kindName);
    const auto channel = kind.make({.read = SavedSettings(service), .gateways = SavedGateways(service)});
    return Told(channel->Send(TestMessage(service)), kind.testSent);
}

int TestEmail(Service& service) { return TestChannel(service, "email"); }
int TestTextMessage(Service& service) { return TestChannel(service, "sms"); }
int TestPush(Service& service) { return TestChannel(service, "webhook"); }

}  // namespace corvanectl
