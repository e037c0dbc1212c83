#include "service/alerts.h"

#include <ctime>
#include <exception>
#include <stdexcept>
#include <string_view>

#include "alerts/alert_channel_kind.h"
#include "core/service_name.h"
#include "platform/event_log.h"
#include "service/exchange_replies.h"
#include "service/helper_mail.h"
#include "service/network_helper.h"
#include "service/push_targets.h"

namespace corvane {

namespace {

// What the service adds to every mail: a stop request abandons it, a login goes out
// unencrypted only when the administrator allows it (read at each alert, like the lookup page),
// and the cleaned recipients are kept in the record only (the registry keeps the text as saved).
MailChannelHooks ServiceMailHooks(ServiceContext& context) {
    return {.prepare =
                [&context](MailMan& mailMan) {
                    mailMan.SetStopToken(context.stopping.get_token());
                    mailMan.SetAllowPlainLogin(PlainLoginAllowed(*context.hive));
                    mailMan.SetTransport(HelperMailTransport(ServiceNetworkHelper()));
                },
            .recipientsCleaned = [&context](const std::string& cleaned) {
                context.settings.Set(&TServiceSettings::EmailAddress, cleaned);
            }};
}

// Counts each alert that went out or failed, and tells the event log: "<what> sent", or a
// warning "<what> could not be sent: <reason>" so that the owner can find out why alerts
// stopped. An error is left to the caller.
class ReportedChannel : public MessageChannel {
public:
    ReportedChannel(ServiceContext& context, std::string what, std::unique_ptr<MessageChannel> channel)
        : context_(context), what_(std::move(what)), channel_(std::move(channel)) {}
    std::string_view Name() const override { return channel_->Name(); }
    std::vector<std::string_view> Rows() const override { return channel_->Rows(); }
    bool PerAddress() const override { return channel_->PerAddress(); }
    ChannelResult Send(const ChannelMessage& message) override {
        ChannelResult result = channel_->Send(message);
        if (result.outcome == ChannelResult::Outcome::NotConfigured) return result;
        context_.metrics.CountAlert(Name(), result.Sent());
        if (!message.test) context_.alertResults.Record(Name(), result.Sent(), result.reason, std::time(nullptr));
        if (result.Sent()) {
            WriteEventLog(kServiceName, EventType::Information, what_ + " sent");
        } else if (!result.error) {
            WriteEventLog(kServiceName, EventType::Warning, what_ + " could not be sent: " + result.reason);
        }
        return result;
    }

private:
    ServiceContext& context_;
    std::string what_;
    std::unique_ptr<MessageChannel> channel_;
};

ChannelSetup ServiceChannelSetup(ServiceContext& context) {
    return {.read = StoredSettings(context),
            .gateways = [&context](int k) { return context.providers.GatewayFor(k); },
            .mailHooks = ServiceMailHooks(context),
            .limits = [&context] { return ServiceHttpLimits(context); }};
}

std::shared_ptr<MessageChannel> ServiceChannel(ServiceContext& context, const AlertChannelKind& kind) {
    return std::make_shared<ReportedChannel>(context, std::string(kind.eventName),
                                             kind.make(ServiceChannelSetup(context)));
}

bool SendOnce(ServiceContext& context, MessageChannel& channel) {
    const std::string address = context.settings.Get(&TServiceSettings::PublicIPAddress);
    const ChannelResult result = channel.Send(ChangeMessage(context, address, address, true));
    if (result.error) std::rethrow_exception(result.error);
    return result.Sent();
}

}  // namespace

bool PlainLoginAllowed(const Hive& hive) {
    try {
        return ReadStoredNumber(hive, *FindSetting(kSMTPAllowPlainLoginValue)) == 1u;
    } catch (const std::exception&) {
        return false;  // an unreadable hive leaves logins encrypted-only
    }
}

SettingReader StoredSettings(ServiceContext& context) {
    return [&context](std::string_view name) {
        const SettingRow* row = FindSetting(name);
        if (row == nullptr) throw std::logic_error("No setting is named " + std::string(name));
        if (row->InRecord()) return SettingText(context.settings.Snapshot(), *row);
        return ReadSettingText(context.Storage(), row->registryValue);
    };
}

AlertChannels ServiceAlertChannels(ServiceContext& context) {
    AlertChannels channels;
    for (const AlertChannelKind* kind : AlertChannelKindsInSendOrder()) channels.push_back(ServiceChannel(context, *kind));
    channels.push_back(PushTargetsChannel(context));
    return channels;
}

bool SendEmailAlert(ServiceContext& context) {
    return SendOnce(context, *ServiceChannel(context, AlertChannelKindNamed("email")));
}

bool SendSMSTextAlert(ServiceContext& context) {
    return SendOnce(context, *ServiceChannel(context, AlertChannelKindNamed("sms")));
}

}  // namespace corvane
