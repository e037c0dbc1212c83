#include "service/alerts.h"

#include <exception>
#include <stdexcept>
#include <string_view>

#include "alerts/mail_channels.h"
#include "alerts/webhook_channel.h"
#include "platform/event_log.h"
#include "platform/systemd_unit.h"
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

std::shared_ptr<MessageChannel> EmailAlertChannel(ServiceContext& context) {
    return std::make_shared<ReportedChannel>(
        context, "Email alert", std::make_unique<EmailChannel>(StoredSettings(context), ServiceMailHooks(context)));
}

std::shared_ptr<MessageChannel> TextAlertChannel(ServiceContext& context) {
    return std::make_shared<ReportedChannel>(
        context, "SMS text alert",
        std::make_unique<TextMessageChannel>(StoredSettings(context),
                                             [&context](int k) { return context.providers.GatewayFor(k); },
                                             ServiceMailHooks(context)));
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

ChannelMessage ChangeMessage(ServiceContext& context, const std::string& address, const std::string& previous,
                             bool withIPv6) {
    const SettingsRecord& settings = context.settings;
    ChannelMessage message;
    message.facts = {.computerName = settings.Get(&TServiceSettings::ComputerName),
                     .publicIPAddress = address,
                     .localIPAddress = settings.Get(&TServiceSettings::LocalIPAddress),
                     .publicIPv6Address = std::nullopt};
    // The IPv6 address has a line of its own only while it is watched.
    if (withIPv6 && settings.Get(&TServiceSettings::WatchPublicIPv6))
        message.facts.publicIPv6Address = settings.Get(&TServiceSettings::PublicIPv6Address);
    message.previousPublicIPAddress = previous;
    message.time = LocalTimeNow();
    message.regional = context.regional;
    return message;
}

AlertChannels ServiceAlertChannels(ServiceContext& context) {
    const auto limits = [&context] {
        WebhookLimits limits;
        limits.stop = context.stopping.get_token();
        return limits;
    };
    return {EmailAlertChannel(context), TextAlertChannel(context),
            std::make_shared<ReportedChannel>(context, "Webhook alert",
                                              std::make_unique<WebhookChannel>(StoredSettings(context), limits)),
            PushTargetsChannel(context)};
}

bool SendEmailAlert(ServiceContext& context) { return SendOnce(context, *EmailAlertChannel(context)); }

bool SendSMSTextAlert(ServiceContext& context) { return SendOnce(context, *TextAlertChannel(context)); }

}  // namespace corvane
