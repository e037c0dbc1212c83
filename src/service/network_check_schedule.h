#pragma once
// When a check follows the kernel's news that the way to the Internet changed.
//
// A change rarely comes alone: a DHCP lease, a VPN handshake or a switch of uplinks announces
// several addresses and routes in a row. The check waits until the news has been quiet for
// kSettle (never longer than kLongestSettle after the first news), so that it sees the network
// as it ends up. Such checks start at least kSpacing apart; news inside that time is checked
// when it is over, never dropped.
#include <chrono>
#include <optional>

namespace corvane {

class NetworkCheckSchedule {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::milliseconds kSettle{500};
    static constexpr std::chrono::milliseconds kLongestSettle{2000};
    static constexpr std::chrono::seconds kSpacing{10};

    void NoteChange(TimePoint now);
    // When the pending check is to start; nothing while no change waits for one.
    std::optional<TimePoint> Due() const;
    // The check starts now and covers every change noted so far.
    void NoteCheckStarted(TimePoint now);

private:
    std::optional<TimePoint> firstChange_;
    TimePoint latestChange_{};
    std::optional<TimePoint> lastCheck_;
};

}  // namespace corvane
