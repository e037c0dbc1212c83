/*
 * Sorts failures of control commands by reason, words them and limits how often they reach the
 * event log. ReasonOf maps an exception to a reason, and Report looks up when that reason was last
 * written for that user before it logs what Text returns. The table of times is shared by all
 * callers and guarded by the mutex.
 */
#include "service/command_failure_log.h"

#include "core/errors.h"
#include "core/service_name.h"
#include "platform/event_log.h"
#include "platform/peer_credentials.h"

namespace corvane {

namespace {

constexpr auto kQuietPeriod = std::chrono::minutes(1);
// Bounds the memory of the table. At this size Report empties it whole, so some entries may then
// repeat within their minute.
constexpr std::size_t kMostKept = 4096;

std::string Who(std::optional<uid_t> uid) {
    return uid ? "user " + std::to_string(*uid) : std::string("an unidentified user");
}

}  // namespace

// A cast also matches derived types, so the first one that fits decides; a more specific type has
// to be tested before its base.
FailureReason ReasonOf(const std::exception& error) {
    if (dynamic_cast<const ConvertError*>(&error)) return FailureReason::BadValue;
    if (dynamic_cast<const ListIndexError*>(&error)) return FailureReason::ShortList;
    if (dynamic_cast<const RegistryError*>(&error)) return FailureReason::RegistryWrite;
    return FailureReason::Other;
}

std::string CommandFailureLog::Text(FailureReason reason, std::optional<uid_t> uid, std::string_view command,
                                    std::string_view detail) {
    if (reason == FailureReason::RefusedPeer) {
        return "Control connection of " + Who(uid) + " refused: only root, the service's own user and members of group \"" +
               std::string(kAdminGroup) + "\" are served";
    }
    if (reason == FailureReason::TimedOut) return "Control connection of " + Who(uid) + " closed: " + std::string(detail);
    if (reason == FailureReason::UnknownCommand)
        return "Control request of " + Who(uid) + " refused: unknown command \"" + std::string(detail) + "\"";
    if (reason == FailureReason::Malformed)
        return "Control request of " + Who(uid) + " refused: " + std::string(detail);
    // Stays as it is for Other. For ShortList, user 1000 and the command word "X", the line begins
    // "Control command X of user 1000 failed on a short list: ".
    const char* what = "failed";
    switch (reason) {
        case FailureReason::BadValue: what = "failed on a bad value"; break;
        case FailureReason::ShortList: what = "failed on a short list"; break;
        case FailureReason::RegistryWrite: what = "failed to write the registry"; break;
        default: break;
    }
    return "Control command " + std::string(command) + " of " + Who(uid) + " " + what + ": " + std::string(detail);
}

bool CommandFailureLog::Report(FailureReason reason, std::optional<uid_t> uid, std::string_view command,
                               std::string_view detail, Clock::time_point now) {
    {
        std::lock_guard lock(mutex_);
        // The wider type keeps -1 apart from every real uid, even the largest unsigned one.
        const auto key = std::make_pair(reason, uid ? static_cast<long long>(*uid) : -1LL);
        const auto found = lastWritten_.find(key);
        // A dropped report does not renew the time, so a steady repeat still shows once a minute:
        // written at 0 s, dropped at 30 s, written again at 60 s.
        if (found != lastWritten_.end() && now - found->second < kQuietPeriod) return false;
        if (lastWritten_.size() >= kMostKept) lastWritten_.clear();
        lastWritten_[key] = now;
    }
    // Written after the lock is released, so a slow event log does not hold up other threads that
    // report.
    WriteEventLog(kServiceName, EventType::Warning, Text(reason, uid, command, detail));
    return true;
}

}  // namespace corvane
