/*
 * Sends an address change to the stored notification targets, pings a health check address after a
 * check, and carries out the commands that list, add, remove and test them. The targets share one
 * setting, one per line, which is read afresh for each use. Commands that write take a common
 * mutex and check the URL or number before storing, so a refusal leaves the value as it was.
 * Alerts turn failed sends into warnings and counts, while the test commands put the outcome into
 * a reply and leave the metrics alone.
 */
#include "service/push_targets.h"

#include <stdexcept>

#include "alerts/health_ping.h"
#include "alerts/webhook.h"
#include "alerts/webhook_presets.h"
#include "core/settings_table.h"
#include "platform/event_log.h"

namespace corvane {

namespace {

constexpr std::string_view kEventSource = "CorvaneSvc";
constexpr const char* kAlertTitle = "Corvane Alert";

void Warn(const std::string& text) { WriteEventLog(kEventSource, EventType::Warning, text); }

// Add, remove and set read, change and write the value whole: one at a time.
std::mutex valueChange;

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    // The line break goes between lines only: "a" and "b" give "a\nb". An empty list gives the
    // empty text, which is what removing the last target stores.
    for (const auto& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

// Lines of a test's reply: line 1 "OK" or the failure, then the log.
StringList TestReply(const std::string& failure, const std::string& log) {
    StringList lines{"", failure.empty() ? "OK" : failure};
    for (const auto& line : Split('\n', log))
        if (!line.empty()) lines.push_back(line);
    // The count leaves out its own line and is taken after blank log lines were dropped: "OK" and
    // two log lines give "3".
    lines[0] = std::to_string(lines.size() - 1);
    return lines;
}

HttpLimits Limits(ServiceContext& context) {
    HttpLimits limits;
    limits.stop = context.stopping.get_token();
    return limits;
}

// Gives the metrics a label even for a URL without a recognised kind; without the catch, counting
// a refused target could itself throw.
std::string KindOf(const std::string& url) {
    try {
        return NotifyKind(url);
    } catch (const NotifyURLError&) {
        return "invalid";
    }
}

std::size_t TargetNumber(const std::string& text, std::size_t count) {
    // Six digits at most keep std::stoul from overflowing. Anything else, such as "-1", "2a" or
    // the empty text, becomes 0 and is refused below as out of range; "02" counts as 2.
    const bool digits = !text.empty() && text.size() <= 6 && text.find_first_not_of("0123456789") == std::string::npos;
    const std::size_t number = digits ? std::stoul(text) : 0;
    // Comes before the range test, whose message would otherwise offer the targets "1 to 0".
    if (count == 0) throw std::runtime_error("No push target is set.");
    if (number < 1 || number > count)
        throw std::runtime_error("There is no push target " + Printable(text, 20) + ": the targets are 1 to " +
                                 std::to_string(count) + ".");
    return number;
}

}  // namespace

std::vector<std::string> ReadNotifyTargets(const SettingsStorage& storage) {
    std::vector<std::string> targets;
    // Only the URL is kept. The commands number targets by their place in this list, from 1, while
    // SendNotifyAlerts names a refused target by its line in the stored value.
    for (auto& line : NotifyTargetLines(ReadSettingText(storage, kNotifyURLsValue))) targets.push_back(std::move(line.url));
    return targets;
}

NotifyMessage PushAlertMessage(ServiceContext& context, const std::string& publicIPAddress,
                               const std::string& previousPublicIPAddress) {
    const WebhookFacts facts{context.settings.Get(&TServiceSettings::ComputerName), publicIPAddress,
                             context.settings.Get(&TServiceSettings::LocalIPAddress), previousPublicIPAddress,
                             context.regional.FormatLogDateTime(LocalTimeNow())};
    return {kAlertTitle, ExpandPlaceholders(PushMessageTemplate(), facts, PlaceholderEscaping::None)};
}

void SendNotifyAlerts(ServiceContext& context, const std::string& publicIPAddress,
                      const std::string& previousPublicIPAddress) {
    std::vector<NotifyTargetLine> targets;
    try {
        targets = NotifyTargetLines(ReadSettingText(context.Storage(), kNotifyURLsValue));
    } catch (const std::exception& e) {
        Warn(std::string("Push targets could not be read: ") + e.what());
        return;
    }
    if (targets.empty()) return;
    // Built once, so every target gets the same text and time.
    const NotifyMessage message = PushAlertMessage(context, publicIPAddress, previousPublicIPAddress);
    for (const auto& target : targets) {
        // A line put in the hive by hand is checked here; it is named by its number.
        try {
            CheckNotifyURL(target.url);
        } catch (const NotifyURLError& e) {
            // A refused target counts as a failed alert, and the loop goes on with the next one.
            context.metrics.CountAlert(KindOf(target.url), false);
            Warn("Push target on line " + std::to_string(target.number) + " of NotifyURLs is refused: " + e.what());
            continue;
        }
        const HttpResult result = SendNotification(target.url, message, Limits(context));
        context.metrics.CountAlert(KindOf(target.url), result.sent);
        if (!result.sent) Warn("Push alert could not be sent: " + result.failure);
    }
}

void HealthPinger::Ping(ServiceContext& context, bool good, const std::string& reasons) {
    std::string url;
    try {
        url = ReadSettingText(context.Storage(), kHealthCheckURLValue);
    } catch (const std::exception& e) {
        // The emptied address makes the test below return, so an unreadable setting sends no ping.
        url.clear();
        Warn(std::string("The health check address could not be read: ") + e.what());
    }
    if (TrimBlanks(url).empty()) return;
    const HttpResult result = SendHealthPing(TrimBlanks(url), good, reasons, Limits(context));
    // Taken only after the send, so the lock is not held while the network is slow; it guards the
    // warning state.
    std::lock_guard lock(mutex_);
    if (result.sent) {
        // A good ping ends the quiet period: the next failure warns at once, however recent the
        // last warning.
        warned_ = false;
        return;
    }
    context.metrics.CountHealthCheckFailure();
    const auto now = clock_();
    // With failures at 0, 30 and 60 minutes the first and the last warn, and the one at 30 is only
    // counted: a gap of exactly one hour is no longer below the limit.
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
        // Thrown as a NotifyURLError so that the handler below words it like any other refusal.
        if (target.empty()) throw NotifyURLError("it is empty");
        CheckNotifyURL(target);
    } catch (const NotifyURLError& e) {
        throw std::runtime_error(std::string("The push target is refused: ") + e.what() + ".");
    }
    // The read belongs inside the lock: if two adds both started from the old list, the later
    // write would drop the other's target.
    std::lock_guard lock(valueChange);
    std::vector<std::string> targets = ReadNotifyTargets(storage);
    targets.push_back(target);
    WriteSettingValue(storage, kNotifyURLsValue, JoinLines(targets));
}

void RemoveNotifyTarget(const SettingsStorage& storage, const std::string& number) {
    std::lock_guard lock(valueChange);
    std::vector<std::string> targets = ReadNotifyTargets(storage);
    // TargetNumber is checked against the list just read and throws before anything is erased or
    // written. With three targets, "2" erases index 1, and the old third target becomes number 2.
    targets.erase(targets.begin() + static_cast<std::ptrdiff_t>(TargetNumber(number, targets.size()) - 1));
    WriteSettingValue(storage, kNotifyURLsValue, JoinLines(targets));
}

void SetHealthCheckURL(const SettingsStorage& storage, const std::string& url) {
    const std::string value(TrimBlanks(url));
    // Empty text skips the check and is stored as it is, which turns the ping off.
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
    // An empty number keeps the range from 1 to the last target, and "2" narrows it to that one.
    // With no targets the call is made for its exception, so the caller hears that none is set.
    if (!number.empty() || targets.empty()) first = last = TargetNumber(number, targets.size());
    // A test reports no change: the previous address is the current one.
    const std::string address = context.settings.Get(&TServiceSettings::PublicIPAddress);
    const NotifyMessage message = PushAlertMessage(context, address, address);
    std::string failure, log;
    for (std::size_t n = first; n <= last; ++n) {
        const HttpResult result = SendNotification(targets[n - 1], message, Limits(context));
        log += "Target " + std::to_string(n) + ": " + NotifyTargetForDisplay(targets[n - 1]) + "\n" + result.log;
        // The reply's first line has room for one failure; later ones show in the log, and the
        // loop still tries every target in the range.
        if (!result.sent && failure.empty()) failure = result.failure;
    }
    return TestReply(failure, log);
}

StringList TestHealthCheckReply(ServiceContext& context) {
    const std::string url(TrimBlanks(ReadSettingText(context.Storage(), kHealthCheckURLValue)));
    // A missing address is answered as a failed test rather than thrown, unlike a missing target
    // above.
    if (url.empty()) return TestReply("No health check address is set.", "");
    const HttpResult result = SendHealthPing(url, true, "", Limits(context));
    return TestReply(result.failure, result.log);
}

}  // namespace corvane
