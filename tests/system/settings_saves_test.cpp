// Saves of the settings against the real service: each request is stored whole or not at all,
// whether the service is killed in the middle of one or eight clients save at once.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "platform/registry.h"
#include "protocol/control_client.h"
#include "protocol/named_values.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Saves numbered sets of settings through the control client to a real service process, then reads
// the hive to see whether everything stored belongs to one number. One test kills the service
// again and again during saves, and the other lets eight threads save at the same time.
// SaveRequest and NamedRequest build the texts from a number. StoredSave and StoredNamedSave find
// that number in one stored text and compare the others with it.
constexpr auto kGenerous = 60s;

// Save number k: every value it carries names k, so a stored mix of two saves shows.
StringList SaveRequest(int k) {
    const std::string n = std::to_string(k);
    // Flags and the port are the same in every save, so only the texts carry the number. Save 3,
    // for instance, has srv3.example.com, user3 and 5550000003.
    return {"18", "-1", "0", "0", "0", "a" + n + "@example.com", "srv" + n + ".example.com", "587", "0", "-1",
            "user" + n, "pass" + n, std::to_string(5550000000LL + k), "-1", "/usr/bin/p" + n, "ftp" + n + ".example.com", "ftpuser" + n,
            "ftppass" + n, "0"};
}
// Sent as a request of its own, so it is checked apart from the main record: save 7 gives
// "text/plain; v=7" and "body 7".
NamedValues NamedRequest(int k) {
    const std::string n = std::to_string(k);
    return {{"WebhookContentType", "text/plain; v=" + n}, {"WebhookBody", "body " + n}};
}

// The texts of one save as the hive holds them (the passwords are stored encrypted).
std::map<std::string, std::string> Expected(int k) {
    std::map<std::string, std::string> values;
    const std::vector<std::string> names = test::SaveSettingsValueNames();
    const StringList request = SaveRequest(k);
    for (std::size_t j = 0; j < names.size(); ++j) {
        // The request has one item in front of the values, so name j belongs to item j + 1.
        if (names[j] != "SMTPPassword" && names[j] != "FTPPassword") values[names[j]] = request[j + 1];
    }
    return values;
}

// nullopt means that the value is missing, which differs from an empty text.
std::optional<std::string> Text(const Hive& hive, const std::string& name) {
    const auto value = hive.ReadValue(kSettingsKey, name);
    if (!value) return std::nullopt;
    return StringFromValueData(value->data);
}

// Which save the stored values are of; nullopt when they are a mix (or none were stored).
std::optional<int> StoredSave(const Hive& hive, int highest) {
    const auto server = Text(hive, "SMTPServer");
    // The server name tells which save to compare with: "srv12.example.com" gives 12. Anything
    // without that prefix was not written by these tests.
    if (!server || server->rfind("srv", 0) != 0) return std::nullopt;
    const int k = std::stoi(server->substr(3));
    // A number above the highest one sent cannot come from a real save.
    if (k < 0 || k > highest) return std::nullopt;
    for (const auto& [name, text] : Expected(k)) {
        // A missing value is unequal to any text, so a save stored only in part is found as well.
        if (Text(hive, name) != text) return std::nullopt;
    }
    return k;
}

// Which named save is stored; nullopt for a mix. 0 for none yet.
std::optional<int> StoredNamedSave(const Hive& hive) {
    const auto body = Text(hive, "WebhookBody");
    // With no body, a content type on its own is half a save; neither of them means that nothing
    // has been saved yet.
    if (!body) return Text(hive, "WebhookContentType") ? std::nullopt : std::optional<int>(0);
    if (body->rfind("body ", 0) != 0) return std::nullopt;
    const int k = std::stoi(body->substr(5));
    if (Text(hive, "WebhookContentType") != "text/plain; v=" + std::to_string(k)) return std::nullopt;
    return k;
}

class RealService {
public:
    // The hive object ends with the constructor, before Start() runs the service on the same file.
    // The lookup address points at this machine, so the test needs no outside page.
    RealService() {
        Hive hive(dir_ / "registry.db");
        hive.WriteValue(kSettingsKey, "PublicIPLookupURL", ValueType::REG_SZ,
                        StringValueData("http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) + "/getIP3.php"));
    }

    void Start() {
        // Each start uses the same folder and port, so a restarted service meets the hive just as
        // the kill left it.
        process_ = std::make_unique<test::Process>(
            test::ConsoleServiceOptions(test::BinDir() / "CorvaneService", dir_.path(), port_, 24h));
    }
    // Served: connections that come before the load wait for it.
    bool WaitUntilServed() {
        return test::WaitUntil(
            [&] {
                try {
                    // A ControlError only means that the service does not answer yet, so the wait
                    // tries again.
                    return Client().GetSettings().size() == 22;
                } catch (const ControlError&) {
                    return false;
                }
            },
            kGenerous);
    }
    void Kill() {
        process_->Signal(SIGKILL);
        // The process has to be gone before the caller opens the hive; the exit status of a killed
        // process says nothing here.
        process_->Wait(kGenerous);
    }
    void Stop() {
        process_->Signal(SIGTERM);
        EXPECT_EQ(process_->Wait(kGenerous), std::optional<int>(0)) << Output();
    }

    // Returns a new client on each call, so no two threads share one.
    ControlClient Client() const {
        ControlClientOptions options(port_);
        options.timeout = 30s;
        return ControlClient(options);
    }
    std::filesystem::path HivePath() const { return dir_ / "registry.db"; }
    std::string Output() const { return test::ReadFile(dir_ / "stderr") + test::ReadFile(dir_ / "events"); }

private:
    test::TempDir dir_;
    const std::uint16_t port_ = test::FreeLoopbackPort();
    std::unique_ptr<test::Process> process_;
};

TEST(SettingsSavesSystemTest, KilledDuringSavesLeavesNoMixOfTwoSaves) {
    constexpr int kRounds = 40;
    RealService service;
    // Numbers go on from round to round, so a save left by an earlier round is never mistaken for
    // a new one.
    int next = 0;
    int mixed = 0;
    int mixedNamed = 0;
    for (int round = 0; round < kRounds; ++round) {
        service.Start();
        ASSERT_TRUE(service.WaitUntilServed()) << service.Output();
        // One client saves without a pause; the kill falls after a few saves, in the middle of
        // the one that follows.
        std::atomic<int> done{0};
        std::atomic<int> highest{next};
        // first is a copy because next is assigned again later; the counters are shared by
        // reference.
        std::thread saver([&, first = next] {
            ControlClient client = service.Client();
            for (int k = first + 1;; ++k) {
                // Set before sending: a save cut off by the kill may be stored although the client
                // never got its answer, and StoredSave has to accept that number.
                highest = k;
                try {
                    client.SaveSettingsChecked(SaveRequest(k));
                    client.SaveNamedSettings(NamedRequest(k));
                } catch (const ControlError&) {
                    return;  // killed
                }
                ++done;
            }
        });
        // Runs through 1, 2, 3, 4 and starts again, so the kills come after different numbers of
        // finished saves.
        const int saves = 1 + round % 4;
        EXPECT_TRUE(test::WaitUntil([&] { return done >= saves; }, kGenerous)) << service.Output();
        service.Kill();
        // The kill makes the saver's next call fail, which ends its endless loop. Only after the
        // join is highest final.
        saver.join();
        next = highest;

        Hive hive(service.HivePath(), Hive::Mode::ReadOnly);
        // At least one save has finished by now, so nullopt means a mix. The record and the named
        // settings may carry different numbers, since the kill can fall between the two requests.
        mixed += !StoredSave(hive, next).has_value();
        mixedNamed += !StoredNamedSave(hive).has_value();
    }
    std::cout << kRounds << " kills during saves: " << mixed << " mixed records, " << mixedNamed
              << " mixed named settings\n";
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(mixedNamed, 0);
}

TEST(SettingsSavesSystemTest, EightClientsSavingAtOnceLeaveOneWholeSave) {
    constexpr int kRounds = 30;
    constexpr int kSavers = 8;
    RealService service;
    service.Start();
    ASSERT_TRUE(service.WaitUntilServed()) << service.Output();
    int mixed = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::thread> savers;
        std::atomic<int> failures{0};
        for (int s = 0; s < kSavers; ++s) {
            // Numbers are unique over all rounds: 1 to 8 in round 0, 9 to 16 in round 1. k is
            // copied into each thread because s changes while the threads start.
            savers.emplace_back([&, k = round * kSavers + s + 1] {
                try {
                    ControlClient client = service.Client();
                    client.SaveSettingsChecked(SaveRequest(k));
                    client.SaveNamedSettings(NamedRequest(k));
                } catch (const ControlError&) {
                    ++failures;
                }
            });
        }
        for (auto& saver : savers) saver.join();
        // Saves that collide have to wait their turn; none may be refused.
        EXPECT_EQ(failures, 0) << service.Output();

        // The hive and the service's record hold the same one save.
        Hive hive(service.HivePath(), Hive::Mode::ReadOnly);
        const auto stored = StoredSave(hive, (round + 1) * kSavers);
        const bool wholeNamed = StoredNamedSave(hive).has_value();
        bool sameRecord = false;
        if (stored) {
            const StringList settings = service.Client().GetSettings();
            const StringList request = SaveRequest(*stored);
            // The reply has 22 items, and the 18 after the first four have to equal the request's
            // 18 values after its first item. This includes both passwords, which StoredSave
            // leaves out.
            sameRecord = settings.size() == 22 && StringList(settings.begin() + 4, settings.end()) ==
                                                      StringList(request.begin() + 1, request.end());
        }
        // The named settings may come from another client than the record, so they only have to be
        // whole in themselves.
        mixed += !stored || !wholeNamed || !sameRecord;
    }
    std::cout << kRounds << " rounds of " << kSavers << " concurrent savers: " << mixed << " mixed\n";
    EXPECT_EQ(mixed, 0);
    service.Stop();
}

}  // namespace
}  // namespace corvane
