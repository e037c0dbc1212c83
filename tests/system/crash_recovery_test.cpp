// The real CorvaneService killed (SIGKILL, as a crash, an OOM kill or a power loss would end it)
// again and again while the public address keeps changing and a slow web hook makes every
// change take its time. After each kill it is started again; at the end every change has its
// web hook and its one history line.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "core/history_log_reader.h"
#include "platform/data_protection.h"
#include "platform/registry.h"
#include "service/pending_change.h"
#include "service/settings_store.h"
#include "support/lookup_page.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::PageReply;

constexpr auto kGenerous = 60s;
// Bounded both ways, so the run stays short on a slow machine and long enough on a fast one.
constexpr int kMostKills = 200;
constexpr auto kKillingTime = 120s;

std::string AddressOf(int n) { return "10.0." + std::to_string(n / 200) + "." + std::to_string(n % 200 + 1); }

TEST(CrashRecovery, EveryChangeEndsWithItsWebhookAndOneHistoryLineThroughHundredsOfKills) {
    test::TempDir programDir, dataDir;
    const auto program = programDir / "CorvaneService";
    std::filesystem::copy_file(test::BinDir() / "CorvaneService", program);
    test::LookupPage page, hook;
    {
        Hive hive(dataDir / "registry.db");
        DataProtector protector(MachineKeyPathFor(dataDir / "registry.db"));
        const SettingsStorage storage{hive, protector};
        WriteSettingValue(storage, "PublicIPLookupURL", page.Url());
        WriteSettingValue(storage, "WebhookEnabled", "-1");
        WriteSettingValue(storage, "WebhookURL", hook.Url("/hook"));
        WriteSettingValue(storage, "WebhookBody", "[[PublicIPAddress]]");
    }
    // Each address for three lookups, then the next; the last one stays.
    constexpr int kAddresses = 800;
    std::vector<PageReply> replies;
    for (int n = 0; n < kAddresses; ++n)
        for (int i = 0; i < 3; ++i) replies.push_back(PageReply::Address(AddressOf(n)));
    hook.SetScript({PageReply::Address("ok", 0.4)});  // the slow channel
    page.SetScript(replies);

    const auto start = [&] {
        return std::make_unique<test::Process>(
            test::ConsoleServiceOptions(program, dataDir.path(), test::FreeLoopbackPort(), 300ms));
    };
    std::mt19937 random(20261217);
    int kills = 0;
    const auto began = std::chrono::steady_clock::now();
    while (kills < kMostKills && std::chrono::steady_clock::now() - began < kKillingTime &&
           page.RequestCount() < replies.size()) {
        auto service = start();
        // Mostly while a web hook is under way, sometimes anywhere.
        if (random() % 5 != 0) {
            const std::size_t hooks = hook.RequestCount();
            test::WaitUntil([&] { return hook.RequestCount() > hooks; }, 5s);
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 600));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 1000));
        }
        service->Signal(SIGKILL);
        ASSERT_TRUE(service->Wait(kGenerous).has_value());
        ++kills;
    }

    // Left to run, it finishes what the last kill cut short and sees the address settle.
    auto service = start();
    const std::string last = AddressOf(kAddresses - 1);
    page.SetScript({PageReply::Address(last)});
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            const auto rows = ReadHistoryLog(programDir / "corvane.log");
            return rows && !rows->empty() && (*rows).back()[1] == last;
        },
        kGenerous))
        << test::ReadFile(dataDir / "stderr");
    const std::size_t seen = page.RequestCount();
    ASSERT_TRUE(test::WaitUntil([&] { return page.RequestCount() >= seen + 2; }, kGenerous));
    service->Signal(SIGTERM);
    EXPECT_EQ(service->Wait(kGenerous), 0) << test::ReadFile(dataDir / "stderr");

    const auto rows = ReadHistoryLog(programDir / "corvane.log");
    ASSERT_TRUE(rows.has_value());
    std::map<std::string, int> lines;
    std::vector<std::string> order;
    for (const StringList& row : *rows) {
        ASSERT_EQ(row.size(), 3u);
        ++lines[row[1]];
        order.push_back(row[1]);
    }
    std::set<std::string> hooked;
    for (const auto& request : hook.Requests()) hooked.insert(request.body);
    const std::string events = test::ReadFile(dataDir / "events");
    int finished = 0;
    for (auto pos = events.find("did not complete"); pos != std::string::npos; pos = events.find("did not complete", pos + 1))
        ++finished;
    std::cout << kills << " kills in "
              << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began).count()
              << " s; " << lines.size() << " changes; " << finished << " finished after a restart; "
              << hook.RequestCount() << " web hooks\n";
    EXPECT_GE(kills, 20);
    EXPECT_GE(finished, 1);

    // Every change has its web hook and exactly one line; no alert went out for a change
    // without a line; the lines follow the page's order.
    for (const auto& [address, count] : lines) {
        EXPECT_EQ(count, 1) << address;
        EXPECT_TRUE(hooked.count(address)) << address << " has a history line but no web hook";
    }
    for (const std::string& address : hooked) EXPECT_TRUE(lines.count(address)) << address << " has no history line";
    std::vector<std::string> sorted = order;
    std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        const auto number = [](const std::string& text) {
            const auto third = text.rfind('.');
            const auto second = text.rfind('.', third - 1);
            return std::stoi(text.substr(second + 1, third - second - 1)) * 200 + std::stoi(text.substr(third + 1));
        };
        return number(a) < number(b);
    });
    EXPECT_EQ(order, sorted);
    EXPECT_FALSE(LoadPendingChange(Hive(dataDir / "registry.db")).has_value());
}

}  // namespace
}  // namespace corvane
