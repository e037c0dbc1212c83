// Load client for the control protocol: UpdateStatus, GetSettings and SaveSettings round trips,
// one connection per command as the desktop program makes them, at several numbers of
// concurrent clients. It measures a running service (--port) and, as the baseline for what
// loopback allows on this machine, a minimal single-threaded server of its own: a blocking
// loop that accepts, reads the line, writes a fixed 4-line counted list and closes.
//
//   control_protocol_bench [--port P] [--seconds S] [--clients 1,8,64] [--no-baseline]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "protocol/control_client.h"
#include "protocol/control_framing.h"

namespace {

using corvane::ControlClient;
using corvane::ControlClientOptions;
using corvane::StringList;
using corvane::control::SocketFd;
using Clock = std::chrono::steady_clock;

// The minimal server: one thread, no access check, no settings.
class BaselineServer {
public:
    // Leaves the port at 0, so the kernel picks a free one. The thread starts last, once port_ and
    // reply_ hold their final values; neither changes after that, so both can be read without a
    // lock.
    BaselineServer() : listener_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // getsockname overwrites addr with the address actually bound, which is where the chosen
        // port comes from. It uses len for both input and output, so len must hold the full size
        // beforehand.
        if (bind(listener_.Get(), reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            listen(listener_.Get(), corvane::control::kListenBacklog) != 0 ||
            getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            throw std::runtime_error("baseline server: cannot listen");
        }
        port_ = ntohs(addr.sin_port);
        // The leading "3" is the count of the lines after it, so a change to the list must change
        // it too.
        reply_ = corvane::control::EncodeCountedList({"3", "benchhost", "203.0.113.7", "192.168.1.20"});
        thread_ = std::thread([this] { Run(); });
    }
    // The flag is set before the shutdown, so when accept fails the loop finds it true and ends.
    // The join must come before the members go, because Run uses them through this.
    ~BaselineServer() {
        stopping_ = true;
        shutdown(listener_.Get(), SHUT_RDWR);  // wakes the blocking accept
        thread_.join();
    }
    std::uint16_t port() const { return port_; }

private:
    void Run() {
        while (!stopping_) {
            SocketFd connection(accept(listener_.Get(), nullptr, nullptr));
            // A failed accept goes back to the loop condition; that is how the thread notices
            // stopping_ after the destructor's shutdown.
            if (!connection) continue;
            // A client that breaks off costs only its own connection: the error is dropped and the
            // loop accepts the next one.
            try {
                corvane::control::SocketSource source(connection.Get());
                corvane::control::LineReader reader(source);
                reader.ReadLine();
                corvane::control::WriteAll(connection.Get(), reply_);
            } catch (const corvane::ControlError&) {
            }
        }
    }

    SocketFd listener_;
    std::uint16_t port_ = 0;
    std::string reply_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Latencies and rate cover successful round trips only; failures appear in errors alone. With no
// success in the window, both percentiles stay 0.
struct Result {
    double requestsPerSecond = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    long errors = 0;
};

// A counted list like the baseline's reply: "18" is followed by 18 values, so adding or removing
// one means changing the first element.
StringList SaveRequest() {
    return {"18", "-1", "0", "0", "0", "alerts@example.com", "smtp.example.com", "587", "0", "-1",
            "user", "password", "5550100", "3", "", "", "", "", "0"};
}

// Runs a closed loop: each client starts its next request only when the last has ended, so the
// rate follows from latency. 8 clients at 2 ms a round trip give about 4000 requests per second.
Result Measure(std::uint16_t port, const std::string& command, int clients, std::chrono::milliseconds duration) {
    ControlClientOptions options;
    options.port = port;
    options.timeout = std::chrono::milliseconds(10000);
    const StringList save = SaveRequest();
    std::atomic<bool> measuring{false};
    std::atomic<bool> done{false};
    std::atomic<long> errors{0};
    // Sized before the threads start and never resized, so each thread can hold a reference to its
    // own vector and append without a lock.
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            ControlClient client(options);
            auto& mine = latencies[static_cast<std::size_t>(c)];
            // The flag is looked at only between round trips, so the joins below wait for requests
            // still in flight.
            while (!done) {
                const auto start = Clock::now();
                try {
                    if (command == "SaveSettings") {
                        client.SaveSettings(save);
                    } else {
                        client.Query(command);
                    }
                } catch (const corvane::ControlError&) {
                    if (measuring) ++errors;
                    continue;
                }
                // The flag is read when the round trip ends: one begun in the warm-up but finished
                // inside the window counts, one that finishes after the window does not.
                if (measuring) mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // warm-up: threads, caches
    measuring = true;
    const auto start = Clock::now();
    std::this_thread::sleep_for(duration);
    measuring = false;
    // The rate is divided by the time that really passed, since sleep_for may last longer than
    // asked.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    done = true;
    for (auto& t : threads) t.join();

    // All threads have been joined, so their vectors can be read here without a lock.
    std::vector<double> all;
    for (auto& v : latencies) all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    Result r;
    r.errors = errors;
    r.requestsPerSecond = static_cast<double>(all.size()) / seconds;
    if (!all.empty()) {
        r.p50Ms = all[all.size() / 2];
        // With 200 samples the median is index 100 and p99 is index 198 (200 * 99 / 100); with a
        // single sample both are index 0.
        r.p99Ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    return r;
}

// "1,8,64" gives {1, 8, 64}, and an empty text gives an empty list. An item that does not start
// with a number makes std::stoi throw.
std::vector<int> ParseList(const std::string& text) {
    std::vector<int> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(std::stoi(item));
    return out;
}

void PrintRow(const std::string& command, int clients, const char* server, const Result& r) {
    std::printf("| %-12s | %3d | %-8s | %9.0f | %7.3f | %7.3f | %6ld |\n", command.c_str(), clients, server,
                r.requestsPerSecond, r.p50Ms, r.p99Ms, r.errors);
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::uint16_t> port;
    double seconds = 3;
    std::vector<int> clientCounts = {1, 8, 64};
    std::vector<std::string> commands = {"UpdateStatus", "GetSettings", "SaveSettings"};
    bool baseline = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves i past the value, so the option loop does not take it for an option of its own.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << arg << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--port") port = static_cast<std::uint16_t>(std::stoi(value()));
        else if (arg == "--seconds") seconds = std::stod(value());
        else if (arg == "--clients") clientCounts = ParseList(value());
        else if (arg == "--commands") {
            // Replaces the default commands instead of adding to them. A word other than
            // SaveSettings goes to Query as it stands.
            commands.clear();
            std::stringstream in(value());
            std::string c;
            while (std::getline(in, c, ',')) commands.push_back(c);
        } else if (arg == "--no-baseline") baseline = false;
        else {
            std::cerr << "usage: control_protocol_bench [--port P] [--seconds S] [--clients 1,8,64] "
                         "[--commands UpdateStatus,GetSettings,SaveSettings] [--no-baseline]\n";
            return 2;
        }
    }
    // Fractions of a second survive to the millisecond: 0.5 becomes 500 ms.
    const auto duration = std::chrono::milliseconds(static_cast<long>(seconds * 1000));

    // Built in place by emplace because its thread holds a pointer to it, so it must not move. It
    // is destroyed, and its thread joined, when main returns.
    std::optional<BaselineServer> base;
    if (baseline) base.emplace();

    std::printf("| command      | clients | server | req/s | p50 ms | p99 ms | errors |\n");
    std::printf("|---|---:|---|---:|---:|---:|---:|\n");
    for (const auto& command : commands) {
        for (int clients : clientCounts) {
            std::optional<Result> service;
            std::optional<Result> reference;
            if (port) {
                service = Measure(*port, command, clients, duration);
                PrintRow(command, clients, "service", *service);
            }
            if (base) {
                reference = Measure(base->port(), command, clients, duration);
                PrintRow(command, clients, "baseline", *reference);
            }
            // Needs both rows and a baseline rate above zero to divide by. A service at 9000
            // requests per second against a baseline of 12000 prints 0.75.
            if (service && reference && reference->requestsPerSecond > 0) {
                std::printf("| %-12s | %3d | ratio    | %9.2f |         |         |        |\n", command.c_str(),
                            clients, service->requestsPerSecond / reference->requestsPerSecond);
            }
            // Shows each finished group of rows at once, even when the output goes to a pipe or a
            // file.
            std::fflush(stdout);
        }
    }
    return 0;
}
