#include "service/push_targets.h"

#include <stdexcept>

#include "alerts/health_ping.h"
#include "alerts/webhook.h"
#include "alerts/webhook_channel.h"
#include "alerts/webhook_presets.h"
#include "core/settings_table.h"
#include "core/text_rules.h"
#include "platform/event_log.h"
#include "platform/systemd_unit.h"
#include "service/alerts.h"

namespace corvane {

namespace {


void Warn(const std::string& text) { WriteEventLog(kServiceName, EventType::Warning, text); }

// Add, remove and set read, change and write the value whole: one at a time.
std::mutex valueChange;

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

// Lines of a test's reply: line 1 "OK" or the failure, then the log.
StringList TestReply(const std::string& failure, const std::string& log) {
    StringList lines{"", failure.empty() ? "OK" : failure};
    for (const auto& line : Split('\n', log))
        if (!line.empty()) lines.push_back(line);
    lines[0] = std::to_string(lines.size() - 1);
    return lines;
}

HttpLimits Limits(ServiceContext& context) {
    HttpLimits limits;
    limits.stop = context.stopping.get_token();
    return limits;
}

std::string KindOf(const std::string& url) {
    try {
        return NotifyKind(url);
    } catch (const NotifyURLError&) {
        return "invalid";
    }
}

std::size_t TargetNumber(const std::string& text, std::size_t count) {
    const std::size_t number = ParseDecimal(text, 6).value_or(0);
    if (count == 0) throw std::runtime_error("No push target is set.");
    if (number < 1 || number > count)
        throw std::runtime_error("There is no push target " + Printable(text, 20) + ": the targets are 1 to " +
                                 std::to_string(count) + ".");
    return number;
}

}  // namespace

std::vector<std::string> ReadNotifyTargets(const SettingsStorage& storage) {
    std::vector<std::string> targets;
    for (auto& line : NotifyTargetLines(ReadSettingText(storage, kNotifyURLsValue))) targets.push_back(std::move(line.url));
    return targets;
}

namespace {

NotifyMessage NotifyMessageOf(const ChannelMessage& message) {
    if (message.test)
        return {kTestAlertTitle,
                ExpandPlaceholders(PushTestMessageTemplate(), WebhookFactsOf(message), PlaceholderEscaping::None)};
    return {kAlertSubject, ExpandPlaceholders(PushMessageTemplate(), WebhookFactsOf(message), PlaceholderEscaping::None)};
}

class PushChannel : public MessageChannel {
public:
    explicit PushChannel(ServiceContext& context) : context_(context) {}
    std::string_view Name() const override { return "push"; }
    std::vector<std::string_view> Rows() const override { return {kNotifyURLsValue}; }
    bool PerAddress() const override { return true; }
    std::vector<std::string> MetricsLabels() const override { return {}; }  // the targets' kinds

    ChannelResult Send(const ChannelMessage& message) override {
        std::vector<NotifyTargetLine> targets;
        try {
            targets = NotifyTargetLines(ReadSettingText(context_.Storage(), kNotifyURLsValue));
        } catch (const std::exception& e) {
            Warn(std::string("Push targets could not be read: ") + e.what());
            return ChannelResult::FailedWith(e.what());
        }
        if (targets.empty()) return ChannelResult::NotConfigured();
        const NotifyMessage notification = NotifyMessageOf(message);
        std::string failure;
        for (const auto& target : targets) {
            const std::string reason = SendTo(target, notification);
            if (failure.empty()) failure = reason;
        }
        return failure.empty() ? ChannelResult::SentWith() : ChannelResult::FailedWith(failure);
    }

private:
    // Why the target did not take it; empty when it did.
    std::string SendTo(const NotifyTargetLine& target, const NotifyMessage& notification) {
        // A line put in the hive by hand is checked here; it is named by its number.
        try {
            CheckNotifyURL(target.url);
        } catch (const NotifyURLError& e) {
            context_.metrics.CountAlert(KindOf(target.url), false);
            const std::string reason = "Push target on line " + std::to_string(target.number) +
                                       " of NotifyURLs is refused: " + e.what();
            Warn(reason);
            return reason;
        }
        const HttpResult result = SendNotification(target.url, notification, Limits(context_));
        context_.metrics.CountAlert(KindOf(target.url), result.sent);
        if (result.sent) return {};
        Warn("Push alert could not be sent: " + result.failure);
        return result.failure;
    }

    ServiceContext& context_;
};

}  // namespace

NotifyMessage PushAlertMessage(ServiceContext& context, const std::string& publicIPAddress,
                               const std::string& previousPublicIPAddress) {
    return NotifyMessageOf(ChangeMessage(context, publicIPAddress, previousPublicIPAddress, false));
}

std::shared_ptr<MessageChannel> PushTargetsChannel(ServiceContext& context) {
    return std::make_shared<PushChannel>(context);
}

void HealthPinger::Ping(ServiceContext& context, bool good, const std::string& reasons) {
    std::string url;
    try {
        url = ReadSettingText(context.Storage(), kHealthCheckURLValue);
    } catch (const std::exception& e) {
        url.clear();
        Warn(std::string("The health check address could not be read: ") + e.what());
    }
    if (TrimBlanks(url).empty()) return;
    const HttpResult result = SendHealthPing(TrimBlanks(url), good, reasons, Limits(context));
    std::lock_guard lock(mutex_);
    if (result.sent) {
        warned_ = false;
        return;
    }
    context.metrics.CountHealthCheckFailure();
    const auto now = clock_();
    if (warned_ && now - lastWarning_ < kWarnEvery) return;
    warned_ = true;
    lastWarning_ = now;
    Warn("Health check ping failed: " + result.failure);
}

StringList ListNotifyTargetsReply(const SettingsStorage& storage) {
    StringList lines{""};
    for (const auto& target : ReadNotifyTargets(storage)) lines.push_back(NotifyTargetForDisplay(target));
    lines[0] = std::to_string(lines.size() - 1);
    return lines;
}

void AddNotifyTarget(const SettingsStorage& storage, const std::string& url) {
    const std::string target(TrimBlanks(url));
    try {
        if (target.empty()) throw NotifyURLError("it is empty");
        CheckNotifyURL(target);
    } catch (const NotifyURLError& e) {
        throw std::runtime_error(std::string("The push target is refused: ") + e.what() + ".");
    }
    std::lock_guard lock(valueChange);
    std::vector<std::string> targets = ReadNotifyTargets(storage);
    targets.push_back(target);
    WriteSettingValue(storage, kNotifyURLsValue, JoinLines(targets));
}

void RemoveNotifyTarget(const SettingsStorage& storage, const std::string& number) {
    std::lock_guard lock(valueChange);
    std::vector<std::string> targets = ReadNotifyTargets(storage);
    targets.erase(targets.begin() + static_cast<std::ptrdiff_t>(TargetNumber(number, targets.size()) - 1));
    WriteSettingValue(storage, kNotifyURLsValue, JoinLines(targets));
}

void SetHealthCheckURL(const SettingsStorage& storage, const std::string& url) {
    const std::string value(TrimBlanks(url));
    if (!value.empty()) {
        try {
            CheckHealthCheckURL(value);
        } catch (const NotifyURLError& e) {
            throw std::runtime_error(std::string("The health check address is refused: ") + e.what() + ".");
        }
    }
    std::lock_guard lock(valueChange);
    WriteSettingValue(storage, kHealthCheckURLValue, value);
}

StringList TestNotifyTargetsReply(ServiceContext& context, const std::string& number) {
    const std::vector<std::string> targets = ReadNotifyTargets(context.Storage());
    std::size_t first = 1, last = targets.size();
    if (!number.empty() || targets.empty()) first = last = TargetNumber(number, targets.size());
    // A test reports no change: the previous address is the current one.
    const std::string address = context.settings.Get(&TServiceSettings::PublicIPAddress);
    ChannelMessage test = ChangeMessage(context, address, address, false);
    test.test = true;
    const NotifyMessage message = NotifyMessageOf(test);
    std::string failure, log;
    for (std::size_t n = first; n <= last; ++n) {
        const HttpResult result = SendNotification(targets[n - 1], message, Limits(context));
        log += "Target " + std::to_string(n) + ": " + NotifyTargetForDisplay(targets[n - 1]) + "\n" + result.log;
        if (!result.sent && failure.empty()) failure = result.failure;
    }
    return TestReply(failure, log);
}

StringList TestHealthCheckReply(ServiceContext& context) {
    const std::string url(TrimBlanks(ReadSettingText(context.Storage(), kHealthCheckURLValue)));
    if (url.empty()) return TestReply("No health check address is set.", "");
    const HttpResult result = SendHealthPing(url, true, "", Limits(context));
    return TestReply(result.failure, result.log);
}

}  // namespace corvane
