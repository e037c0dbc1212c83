#pragma once
// A scripted control server on 127.0.0.1 for answers the real service never gives (a carrier
// line without "|", a computer name past the tooltip's limit) and for counting commands. It
// serves on a thread of its own, since the window blocks its GUI thread on every command.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/control_client.h"
#include "protocol/control_framing.h"

namespace corvane::test {

class FakeControlServer {
public:
    FakeControlServer();
    ~FakeControlServer();
    FakeControlServer(const FakeControlServer&) = delete;
    FakeControlServer& operator=(const FakeControlServer&) = delete;

    std::uint16_t port() const { return port_; }
    ControlClientOptions ClientOptions() const;

    // The reply to a command (GetSettings, UpdateStatus, GetCellularProviders,
    // SaveSettingsChecked; without one the command is closed without a reply).
    void SetReply(const std::string& command, const StringList& reply);
    // Commands received, in order; the lists of the saves answered or taken, as received.
    std::vector<std::string> Commands() const;
    int Count(const std::string& command) const;
    std::vector<StringList> SavedLists() const;
    void ClearLog();

    // A GetSettings reply: status values and the 18 settings.
    static StringList SettingsReply(const std::string& computer, const std::string& publicIP,
                                    const std::string& localIP, const StringList& settings);

private:
    void Serve();
    void Handle(int fd);

    control::SocketFd listener_;
    control::SocketFd wake_[2];
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, StringList> replies_;
    std::vector<std::string> commands_;
    std::vector<StringList> saved_;
    std::thread thread_;
};

}  // namespace corvane::test
