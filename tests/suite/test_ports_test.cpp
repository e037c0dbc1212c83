// The suite's port allocator: C++ threads and Python processes drawing at once never share a port,
// a port someone holds is passed over, and no port comes from the kernel's ephemeral range.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "support/test_ports.h"
#include "support/test_support.h"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

// Both ends belong to the range. When the file cannot be read, low and high stay 0, and a port
// above 0 then counts as outside.
std::pair<unsigned, unsigned> EphemeralRange() {
    unsigned low = 0, high = 0;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
    return {low, high};
}

class TestPortsTest : public ::testing::Test {
protected:
    TempDir dir_;
    // Must follow dir_: members are initialized in declaration order, and this one takes its path
    // from dir_. It puts the counter in the test's own folder, so no test inherits a count from
    // another.
    ScopedEnv state_{"CORVANE_TEST_PORT_STATE", (dir_ / "ports").c_str()};

    // Reads the counter straight from the allocator's state file. A missing file or text that is
    // not a number gives 0.
    unsigned long Next() {
        unsigned long next = 0;
        std::ifstream(dir_ / "ports/next") >> next;
        return next;
    }
};

TEST_F(TestPortsTest, ThreadsAndPythonProcessesAtOnceNeverShareAPort) {
    constexpr int kThreads = 4, kProcesses = 4, kEach = 1000;
    // Everyone starts drawing when the gate file appears, so that the draws overlap.
    const auto gate = dir_ / "gate";
    // With -c, sys.argv[1] is the folder to import from, then come the gate path, the process
    // number and the count. The ready file is written after the import, so interpreter start-up is
    // over before the gate opens.
    const std::string drawer =
        "import os, sys, time\n"
        "sys.path.insert(0, sys.argv[1])\n"
        "import test_ports\n"
        "open(sys.argv[2] + '-ready-' + sys.argv[3], 'w').close()\n"
        "while not os.path.exists(sys.argv[2]): time.sleep(0.001)\n"
        "print('\\n'.join(str(test_ports.allocate()) for _ in range(int(sys.argv[4]))))\n";
    std::vector<std::unique_ptr<Process>> pythons;
    for (int p = 0; p < kProcesses; ++p) {
        pythons.push_back(std::make_unique<Process>(Process::Options{
            .args = {Python(), "-c", drawer, (SourceDir() / "tests/support").string(), gate.string(),
                     std::to_string(p), std::to_string(kEach)},
            .stdoutFile = dir_ / ("python-" + std::to_string(p))}));
    }
    // Sized before the threads start, so the outer vector never reallocates and each thread
    // appends to its own element without a lock.
    std::vector<std::vector<std::uint16_t>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&drawn, &gate, t] {
            while (!std::filesystem::exists(gate)) std::this_thread::sleep_for(1ms);
            for (int k = 0; k < kEach; ++k) drawn[t].push_back(AllocateTestPort());
        });
    const bool ready = WaitUntil(
        [&] {
            for (int p = 0; p < kProcesses; ++p)
                if (!std::filesystem::exists(gate.string() + "-ready-" + std::to_string(p))) return false;
            return true;
        },
        60s);
    // The gate is opened even when ready is false: the threads wait for it without a limit, so
    // join would hang otherwise. The assertion comes after the joins because returning with a
    // joinable thread ends the program.
    std::ofstream{gate};
    for (auto& t : threads) t.join();
    ASSERT_TRUE(ready) << "the Python drawers did not start";
    for (auto& p : pythons) ASSERT_EQ(p->Wait(60s), 0);

    std::map<unsigned, int> seen;
    for (const auto& ports : drawn)
        for (auto port : ports) ++seen[port];
    for (int p = 0; p < kProcesses; ++p) {
        std::istringstream lines(ReadFile(dir_ / ("python-" + std::to_string(p))));
        int count = 0;
        for (unsigned port; lines >> port; ++count) ++seen[port];
        EXPECT_EQ(count, kEach) << "python process " << p;
    }
    // 8 drawers times 1000 ports must give 8000 different keys; one port shared by two drawers
    // would leave 7999.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>((kThreads + kProcesses) * kEach));
    const auto [low, high] = EphemeralRange();
    for (const auto& [port, times] : seen) {
        EXPECT_EQ(times, 1) << port << " handed out " << times << " times";
        EXPECT_GE(port, 15000u);
        EXPECT_TRUE(port < low || port > high) << port << " is in the ephemeral range " << low << "-" << high;
    }
}

TEST_F(TestPortsTest, APortSomeoneHoldsIsPassedOver) {
    const std::uint16_t first = AllocateTestPort();
    const unsigned long after = Next();
    // Someone binds the port handed out; the counter is set back, as a second build folder's might be.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(first);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    // One step back makes the next draw reach the held port again. With after at 5 the file says
    // 4.
    std::ofstream(dir_ / "ports/next") << after - 1 << '\n';

    const std::uint16_t second = AllocateTestPort();
    ::close(holder);
    EXPECT_NE(second, first);
    // Two steps from the value written: one past the held port, one for the port returned. From 4
    // the counter ends at 6, which is after + 1.
    EXPECT_EQ(Next(), after + 1) << "the held port was counted as drawn";
    // The legacy name keeps working and draws from the same counter.
    EXPECT_NE(FreeLoopbackPort(), second);
    EXPECT_EQ(Next(), after + 2);
}

TEST_F(TestPortsTest, AnUnreadableCounterStartsAfresh) {
    std::filesystem::create_directories(dir_ / "ports");
    std::ofstream(dir_ / "ports/next") << "garbage\n";
    const std::uint16_t port = AllocateTestPort();
    const auto [low, high] = EphemeralRange();
    EXPECT_TRUE(port >= 15000 && (port < low || port > high)) << port;
    // Next() gives 0 for the garbage text, so a value above 0 shows that the draw replaced it with
    // a number.
    EXPECT_GT(Next(), 0u);
}

}  // namespace
}  // namespace corvane::test
