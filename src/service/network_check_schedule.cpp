/*
 * Derives the next check's start from the first and latest unchecked changes and the last check.
 */
#include "service/network_check_schedule.h"

#include <algorithm>

namespace corvane {

void NetworkCheckSchedule::NoteChange(TimePoint now) {
    if (!firstChange_) firstChange_ = now;
    latestChange_ = now;
}

std::optional<NetworkCheckSchedule::TimePoint> NetworkCheckSchedule::Due() const {
    if (!firstChange_) return std::nullopt;
    // Changes at 0 and 1800 ms give min(2300, 2000) = 2000 ms; a check started 5 s before the
    // first change moves that to 5 s.
    TimePoint due = std::min(latestChange_ + kSettle, *firstChange_ + kLongestSettle);
    if (lastCheck_) due = std::max(due, *lastCheck_ + kSpacing);
    return due;
}

void NetworkCheckSchedule::NoteCheckStarted(TimePoint now) {
    firstChange_.reset();
    lastCheck_ = now;
}

}  // namespace corvane
