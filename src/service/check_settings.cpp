/*
 * Starts from the defaults of CheckSettings and overwrites a field only when a usable value was
 * read. Each value is handled on its own, so a bad one costs only its own field. Numbers go
 * through ReadOrWarn, which turns a failed read into a warning, and the environment's interval is
 * applied after the stored one so that it wins.
 */
#include "service/check_settings.h"

#include <exception>
#include <string>

#include "core/environment.h"
#include "core/errors.h"
#include "core/service_name.h"
#include "platform/event_log.h"
#include "service/settings_store.h"

namespace corvane {

namespace {

void WarnIgnored(std::string_view name, const std::string& why, const std::string& usedInstead) {
    WriteEventLog(kServiceName, EventType::Warning,
                  "The setting " + std::string(name) + " " + why + "; it is ignored and " + usedInstead + " applies");
}

// An empty result tells the caller to keep its default; after a failed read the warning is already
// written. The name must have a row in the settings table, since the lookup is dereferenced
// unchecked.
std::optional<std::uint32_t> ReadOrWarn(const Hive& hive, std::string_view name, const std::string& usedInstead) {
    try {
        return ReadStoredNumber(hive, *FindSetting(name));
    } catch (const std::exception& e) {
        WarnIgnored(name, std::string("cannot be read (") + e.what() + ")", usedInstead);
        return std::nullopt;
    }
}

}  // namespace

CheckSettings ReadCheckSettings(const Hive& hive) {
    CheckSettings settings;
    // This text only fills in the warning. The value that really applies is the initializer in
    // CheckSettings, so the two have to be changed together.
    const std::string defaultOn(FindSetting(check_setting::kOnNetworkChange)->loadsEmptyAs);
    if (const auto on = ReadOrWarn(hive, check_setting::kOnNetworkChange, defaultOn)) settings.onNetworkChange = *on != 0;

    const SettingRow& interval = *FindSetting(check_setting::kIntervalMinutes);
    const std::string defaultMinutes(interval.loadsEmptyAs);
    if (const auto minutes = ReadOrWarn(hive, check_setting::kIntervalMinutes, defaultMinutes)) {
        // Both ends are allowed. The row must have a minimum and a maximum, as both are
        // dereferenced here.
        if (*minutes >= *interval.minimum && *minutes <= *interval.maximum) {
            settings.interval = std::chrono::minutes(*minutes);
        } else {
            WarnIgnored(check_setting::kIntervalMinutes,
                        "is " + std::to_string(*minutes) + ", not from " + std::to_string(*interval.minimum) + " to " +
                            std::to_string(*interval.maximum),
                        defaultMinutes);
        }
    }
    // The override skips the range test above, so it can be shorter than the row's minimum.
    if (const auto forced = env::CheckIntervalOverride()) settings.interval = *forced;

    try {
        // An unset value counts as empty text, so the router is watched only when some source is
        // stored.
        settings.watchRouter = !ReadStoredSetting(hive, *FindSetting(source_setting::kSources)).value_or("").empty();
    } catch (const std::exception&) {
        settings.watchRouter = false;  // the check's own lookup reports an unreadable value
    }
    const std::string defaultPoll(FindSetting(source_setting::kRouterPollSeconds)->loadsEmptyAs);
    if (const auto seconds = ReadOrWarn(hive, source_setting::kRouterPollSeconds, defaultPoll))
        settings.routerPoll = std::chrono::seconds(*seconds);
    return settings;
}

}  // namespace corvane
