/*
 * Sends the alert of a changed address to the URLs kept in the one NotifyURLs value, and carries
 * out the commands that list, add, remove and test them. The channel reads the value afresh at
 * each send, builds one message and gives each target a thread of its own; the first failure in
 * target order becomes the channel's result. Add and remove rewrite the value whole under one
 * mutex, while sending, listing and testing read it without that lock.
 */
#include "service/push_targets.h"

#include <stdexcept>
#include <thread>

#include "alerts/webhook.h"
#include "alerts/webhook_channel.h"
#include "alerts/webhook_presets.h"
#include "core/settings_table.h"
#include "core/text_rules.h"
#include "service/change_message.h"
#include "service/exchange_replies.h"

namespace corvane {

namespace {

// Add and remove read, change and write the value whole: one at a time.
std::mutex valueChange;

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}


std::string KindOf(const std::string& url) {
    try {
        return NotifyKind(url);
    } catch (const NotifyURLError&) {
        return "invalid";
    }
}

// Turns the 1-based number of a command into a checked one. Text that is no number becomes 0 and
// is refused like any other number out of range: with 3 targets, "abc", "0" and "4" throw and "3"
// gives 3. The empty list is tested first, since "the targets are 1 to 0" would tell the caller
// nothing.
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

// Shared by the channel, PushAlertMessage and the test command, so a test goes through the same
// placeholder expansion as a real alert; the title and the template are what differ.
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
            WarnInEventLog(std::string("Push targets could not be read: ") + e.what());
            return ChannelResult::FailedWith(e.what());
        }
        if (targets.empty()) return ChannelResult::NotConfigured();
        const NotifyMessage notification = NotifyMessageOf(message);
        // All at once: one stalled host costs one exchange's deadline, not one per target.
        std::vector<std::string> reasons(targets.size());
        {
            std::vector<std::jthread> senders;
            senders.reserve(targets.size());
            for (std::size_t i = 0; i < targets.size(); ++i) {
                // Each thread writes its own element of reasons, which was sized beforehand and
                // does not grow, so no lock is needed. The index is captured by value because the
                // loop changes it; targets and notification outlive the block, whose end joins the
                // threads before reasons is read.
                senders.emplace_back([&, i] { reasons[i] = SendTo(targets[i], notification); });
            }
        }
        std::string failure;
        for (const std::string& reason : reasons) {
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
            WarnInEventLog(reason);
            return reason;
        }
        const HttpResult result = SendNotification(target.url, notification, ServiceHttpLimits(context_));
        context_.metrics.CountAlert(KindOf(target.url), result.sent);
        if (result.sent) return {};
        WarnInEventLog("Push alert could not be sent: " + result.failure);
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

StringList ListNotifyTargetsReply(const SettingsStorage& storage) {
    StringList lines{""};
    // The first element holds the place of the count, filled in once the targets are known: two
    // targets give "2" and then two lines, none gives "0" alone.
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
    // Taken before the read: two adds that both read the old list would otherwise each write it
    // back with their own target, and one would be lost. The check of the URL needs no stored
    // state and stays outside.
    std::lock_guard lock(valueChange);
    std::vector<std::string> targets = ReadNotifyTargets(storage);
    if (targets.size() >= kMaxPushTargets) {
        throw std::runtime_error("There are " + std::to_string(kMaxPushTargets) +
                                 " push targets already, the most the service keeps: remove one before adding "
                                 "another.");
    }
    targets.push_back(target);
    WriteSettingValue(storage, kNotifyURLsValue, JoinLines(targets));
}

void RemoveNotifyTarget(const SettingsStorage& storage, const std::string& number) {
    std::lock_guard lock(valueChange);
    std::vector<std::string> targets = ReadNotifyTargets(storage);
    // TargetNumber throws on an empty list or a number out of range before erase runs, so the
    // iterator is valid and the stored value stays as it was. The targets after the removed one
    // move down by one number.
    targets.erase(targets.begin() + static_cast<std::ptrdiff_t>(TargetNumber(number, targets.size()) - 1));
    WriteSettingValue(storage, kNotifyURLsValue, JoinLines(targets));
}

StringList TestNotifyTargetsReply(ServiceContext& context, const std::string& number) {
    const std::vector<std::string> targets = ReadNotifyTargets(context.Storage());
    std::size_t first = 1, last = targets.size();
    // An empty number keeps the range 1 to N. With no targets TargetNumber is called even so, for
    // its "No push target is set."; otherwise the loop would send nothing and leave no failure to
    // report.
    if (!number.empty() || targets.empty()) first = last = TargetNumber(number, targets.size());
    // A test reports no change: the previous address is the current one.
    const std::string address = context.settings.Get(&TServiceSettings::PublicIPAddress);
    ChannelMessage test = ChangeMessage(context, address, address, false);
    test.test = true;
    const NotifyMessage message = NotifyMessageOf(test);
    std::string failure, log;
    for (std::size_t n = first; n <= last; ++n) {
        const HttpResult result = SendNotification(targets[n - 1], message, ServiceHttpLimits(context));
        log += "Target " + std::to_string(n) + ": " + NotifyTargetForDisplay(targets[n - 1]) + "\n" + result.log;
        if (!result.sent && failure.empty()) failure = result.failure;
    }
    return TestReply(failure, log);
}

}  // namespace corvane
