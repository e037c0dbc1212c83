#pragma once
// News of a change behind the router: the gateway's NAT-PMP announcements of its external
// address (multicast to 224.0.0.1:5350 when it changes) and, for a gateway that announces
// nothing, a question to it every poll interval. Both are LAN traffic only.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <stop_token>
#include <thread>

#include "core/file_descriptor.h"
#include "sources/router_query.h"

namespace corvane {

class RouterWatch {
public:
    using Ask = std::function<RouterAnswer(const std::stop_token&)>;
    static constexpr std::uint16_t kAnnouncementPort = 5350;

    // poll 0: never asked, announcements only.
    explicit RouterWatch(std::chrono::seconds poll, Ask ask = DefaultAsk);
    ~RouterWatch();
    RouterWatch(const RouterWatch&) = delete;
    RouterWatch& operator=(const RouterWatch&) = delete;

    // Readable while news waits.
    int Fd() const { return news_.Get(); }
    // Takes the news waiting: true when the router's external address changed since last told.
    bool TakeNews();

    // An announcement's external address: 12 bytes, version 0, opcode 128, result 0.
    static std::optional<std::string> ReadAnnouncement(const unsigned char* data, std::size_t length);
    // The default IPv4 gateway from the kernel's routing table, dotted; nothing when none.
    static std::optional<std::string> DefaultGateway();

    static RouterAnswer DefaultAsk(const std::stop_token& stop);

private:
    void Run(std::stop_token stop);
    void Note(const std::string& seen, bool announced);

    std::chrono::seconds poll_;
    Ask ask_;
    UniqueFd listener_;
    UniqueFd news_;
    std::mutex mutex_;
    std::optional<std::string> last_;  // what the router last said ("" for no public address)
    std::jthread thread_;              // last: stopped and joined first
};

}  // namespace corvane
