/*
 * Runs the address check and the resume of an interrupted change against a hive in a temporary
 * directory, with lookups, channels and history line replaced by lambdas. A test queues lookup
 * replies, sets switches or failure flags, runs one or more checks, then compares the recorded
 * calls, the settings in memory, the values stored in the hive and the pending record. These
 * places are compared separately because a check may update one and fail before another. Most
 * tests run on one thread; those with channels beside the others use atomics or a lock for what
 * the threads share. The order of entries in the recorded calls is part of what is tested.
 */
#include "service/watch_cycle.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/history_log_reader.h"
#include "service/history_log.h"
#include "support/test_support.h"

namespace corvane {
namespace {

// A channel that hands each message to a function of the test.
class FakeChannel : public MessageChannel {
public:
    using Sender = std::function<ChannelResult(const ChannelMessage&)>;
    // The name and function are taken by value and moved in, so a channel owns both and a test may
    // pass temporaries.
    FakeChannel(std::string name, bool perAddress, Sender send)
        : name_(std::move(name)), perAddress_(perAddress), send_(std::move(send)) {}
    // The view points into name_, so it is valid no longer than the channel itself.
    std::string_view Name() const override { return name_; }
    std::vector<std::string_view> Rows() const override { return {}; }
    // Decides how the action is noted in the pending record: a channel with true is noted with its
    // family, as "webhook IPv4", one with false by its bare name, as "email".
    bool PerAddress() const override { return perAddress_; }
    ChannelResult Send(const ChannelMessage& message) override { return send_(message); }

private:
    std::string name_;
    bool perAddress_;
    Sender send_;
};

// A service context on a temporary hive, with every outside step of a check replaced by a
// fake that records what it was called with, in order.
class WatchCycleTest : public ::testing::Test {
protected:
    // The lambdas capture this and read the fixture's fields when called, so a test can change a
    // reply, name or flag between two checks without building the steps again.
    void SetUp() override {
        context.hive = std::make_unique<Hive>(dir / "registry.db");
        context.protector = std::make_unique<DataProtector>(MachineKeyPathFor(dir / "registry.db"));
        steps.lookupComputerName = [this] { return computerName; };
        steps.lookupLocalIPAddress = [this] { return localAddress; };
        steps.lookupPublicIPAddress = [this] {
            // An empty queue gives an empty string, which the check takes as a failed lookup. A
            // test that queues too few replies therefore sees failures, not a crash.
            std::string reply = replies.empty() ? "" : replies.front();
            if (!replies.empty()) replies.erase(replies.begin());
            return reply;
        };
        // Email is added before sms, and the expected call lists depend on that order. Channels a
        // test adds later come after both.
        steps.channels.push_back(std::make_shared<FakeChannel>("email", false, [this](const ChannelMessage& m) {
            // The switch is tested before anything is recorded, so a channel that is off leaves no
            // trace in calls and does not run onSend.
            if (!context.settings.Get(&TServiceSettings::EmailEnabled)) return ChannelResult::NotConfigured();
            if (onSend) onSend("email");
            // The call is recorded before the result is chosen, so a failing send still shows up
            // in calls and tests can tell "tried and failed" from "not tried".
            calls.push_back("email " + m.facts.publicIPAddress + " " + m.facts.localIPAddress + " " +
                            m.facts.computerName);
            // The failure is handed back as a stored exception inside the result instead of being
            // thrown, which lets the check go on with the next channel and raise the error later.
            return emailFails ? ChannelResult::FailedBy(std::make_exception_ptr(
                                    CorvaneError("'25 ' is not a valid integer value")))
                              : ChannelResult::SentWith();
        }));
        // Unlike email, this channel does not run onSend, so a test that uses that hook gets no
        // entry for sms.
        steps.channels.push_back(std::make_shared<FakeChannel>("sms", false, [this](const ChannelMessage& m) {
            if (!context.settings.Get(&TServiceSettings::SMSTextEnabled)) return ChannelResult::NotConfigured();
            calls.push_back("sms " + m.facts.publicIPAddress);
            return smsFails ? ChannelResult::FailedBy(std::make_exception_ptr(ListIndexError(7)))
                            : ChannelResult::SentWith();
        }));
        steps.appendLogEntry = [this](const std::string& data) { calls.push_back("log " + data); };
        steps.watchPublicIPv6 = [this] { return watchIPv6; };
        steps.lookupPublicIPv6Address = [this] {
            // Counted before the queue is looked at, so a lookup that gives nothing counts as
            // well.
            ++ipv6Lookups;
            std::string reply = replies6.empty() ? "" : replies6.front();
            if (!replies6.empty()) replies6.erase(replies6.begin());
            return reply;
        };
    }

    void Check() { CheckForIPChange(context, steps); }

    // Reads the hive and not the settings in memory. A missing value gives nullopt, which is
    // different from a stored empty string, so tests can show that nothing was written. Other text
    // values, such as the change times, are read with it too.
    std::optional<std::string> StoredAddress(const char* name = "PublicIPAddress") {
        auto value = context.hive->ReadValue(kSettingsKey, name);
        if (!value) return std::nullopt;
        EXPECT_EQ(value->type, ValueType::REG_SZ);
        return StringFromValueData(value->data);
    }

    // A web hook after the two alerts, with the address it replaced.
    void AddWebhook() {
        // The previous address is put in quotes so that a first change, which has none, reads as
        // from ''.
        steps.channels.push_back(std::make_shared<FakeChannel>("webhook", true, [this](const ChannelMessage& m) {
            calls.push_back("webhook " + m.facts.publicIPAddress + " from '" + m.previousPublicIPAddress + "'");
            return ChannelResult::SentWith();
        }));
    }

    void EnableAlerts(bool email, bool sms) {
        context.settings.Set(&TServiceSettings::EmailEnabled, email);
        context.settings.Set(&TServiceSettings::SMSTextEnabled, sms);
    }

    // Declared before context, so it is destroyed after it: the hive is closed while its directory
    // still exists.
    test::TempDir dir;
    ServiceContext context;
    WatchCycleSteps steps;
    std::string computerName = "HOMEBOX";
    std::string localAddress = "192.168.1.20";
    // Used up from the front, one per IPv4 lookup.
    std::vector<std::string> replies;
    std::vector<std::string> calls;
    std::function<void(const std::string&)> onSend;  // before a channel records its call
    bool emailFails = false;
    bool smsFails = false;
    bool watchIPv6 = false;
    std::vector<std::string> replies6;
    int ipv6Lookups = 0;
};

// With nothing stored the previous address is empty, so the first answer differs from it and runs
// both alerts and the log line.
TEST_F(WatchCycleTest, FirstEverRunCountsAsAChangeAndRunsTheActionsInOrder) {
    EnableAlerts(true, true);
    replies = {"203.0.113.5"};
    Check();
    // The address must be in memory for the next comparison and in the hive for the next start.
    EXPECT_EQ(context.settings.Get(&TServiceSettings::PublicIPAddress), "203.0.113.5");
    EXPECT_EQ(StoredAddress(), "203.0.113.5");
    EXPECT_EQ(calls, (std::vector<std::string>{"email 203.0.113.5 192.168.1.20 HOMEBOX", "sms 203.0.113.5",
                                               "log 203.0.113.5,192.168.1.20"}));
}

TEST_F(WatchCycleTest, SameAddressAndFailedLookupChangeNothingButTheHostFields) {
    EnableAlerts(true, true);
    // One reply for each of the four checks; the empty one is the failed lookup.
    replies = {"203.0.113.5", "203.0.113.5", "", "203.0.113.5"};
    Check();
    // Drops the calls of the first change, so that the list below shows what the three later
    // checks did, which is nothing.
    calls.clear();
    computerName = "RENAMED";
    localAddress = "10.0.0.7";
    Check();  // same
    Check();  // failed lookup
    Check();  // same again after the failure
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(context.settings.Get(&TServiceSettings::PublicIPAddress), "203.0.113.5");
    // Computer name and local address are refreshed even though no check after the first saw a
    // change.
    EXPECT_EQ(context.settings.Get(&TServiceSettings::ComputerName), "RENAMED");
    EXPECT_EQ(context.settings.Get(&TServiceSettings::LocalIPAddress), "10.0.0.7");
    // A failed lookup must not overwrite the known address with an empty one; otherwise the fourth
    // check would see a change and alert again.
    EXPECT_EQ(StoredAddress(), "203.0.113.5");
}

TEST_F(WatchCycleTest, FailedLookupOnFirstRunStoresNothing) {
    replies = {""};
    Check();
    EXPECT_TRUE(calls.empty());
    // nullopt and not an empty string: the value was not created at all.
    EXPECT_EQ(StoredAddress(), std::nullopt);
    EXPECT_EQ(context.settings.Get(&TServiceSettings::ComputerName), "HOMEBOX");
}

TEST_F(WatchCycleTest, ComparisonIsByteForByte) {
    struct Case {
        const char* stored;
        const char* reply;
        bool change;
    } cases[] = {
        {"203.0.113.5", "203.0.113.5", false},
        {"203.0.113.5", "203.0.113.5\n", true},
        {"203.0.113.5\n", "203.0.113.5", true},
        {"2001:db8::a", "2001:DB8::A", true},
        {"203.0.113.5", " 203.0.113.5", true},
        {"203.0.113.5", "203.000.113.005", true},
    };
    for (const Case& c : cases) {
        // Sets the address in memory alone. In the first case the hive holds no address and the
        // check still sees no change, which shows that the comparison uses the memory.
        context.settings.Set(&TServiceSettings::PublicIPAddress, std::string(c.stored));
        calls.clear();
        replies = {c.reply};
        Check();
        // Alerts are off here, so a change shows as the log line alone.
        EXPECT_EQ(!calls.empty(), c.change) << "stored '" << c.stored << "' reply '" << c.reply << "'";
        // The reply is kept exactly as it came, trailing newline included, because the next
        // comparison is made against it.
        EXPECT_EQ(context.settings.Get(&TServiceSettings::PublicIPAddress), c.reply);
    }
}

TEST_F(WatchCycleTest, AddressGoingAwayAndBackIsTwoChanges) {
    replies = {"203.0.113.5", "198.51.100.7", "203.0.113.5"};
    Check();
    calls.clear();
    Check();
    Check();
    EXPECT_EQ(calls, (std::vector<std::string>{"log 198.51.100.7,192.168.1.20", "log 203.0.113.5,192.168.1.20"}));
    EXPECT_EQ(StoredAddress(), "203.0.113.5");
}

TEST_F(WatchCycleTest, AlertsFollowTheirSwitches) {
    struct Case {
        bool email, sms;
        std::vector<std::string> expected;
    } cases[] = {
        {false, false, {"log A,192.168.1.20"}},
        {true, false, {"email A 192.168.1.20 HOMEBOX", "log A,192.168.1.20"}},
        {false, true, {"sms A", "log A,192.168.1.20"}},
    };
    for (const Case& c : cases) {
        // Without this reset the second case would compare "A" with the "A" left by the first and
        // see no change.
        context.settings.Set(&TServiceSettings::PublicIPAddress, std::string("before"));
        EnableAlerts(c.email, c.sms);
        // Options the service only relays change nothing here.
        context.settings.Set(&TServiceSettings::RunProgramEnabled, true);
        // Both options are on in each case, and the expected lists have no entry for them.
        context.settings.Set(&TServiceSettings::FTPEnabled, true);
        calls.clear();
        replies = {"A"};
        Check();
        EXPECT_EQ(calls, c.expected);
        EXPECT_EQ(StoredAddress(), "A");
    }
}

// An alert that fails before it goes out costs only that alert: the channels after it and the
// log line still run, and the error then goes on to be reported as before. A second error is
// written to the event log as a check's error is.
TEST_F(WatchCycleTest, AFailingAlertStopsNeitherTheOtherChannelsNorTheLogLine) {
    // Events go to a file in the temporary directory while eventLog is in scope, so the test can
    // read what was logged.
    const auto events = dir / "events";
    test::ScopedEnv eventLog("CORVANE_EVENT_LOG", events.c_str());
    AddWebhook();
    struct Case {
        bool emailFails, smsFails;
        std::string error;
        bool secondErrorLogged;
    } cases[] = {
        {true, false, "'25 ' is not a valid integer value", false},
        {false, true, "List index out of bounds (7)", false},
        {true, true, "'25 ' is not a valid integer value", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Each case starts with no event file, so an error logged by an earlier case cannot
        // satisfy the search below.
        std::filesystem::remove(events);
        // Puts back an old address, which makes the reply a change again and is what the web hook
        // must report as replaced.
        context.settings.Set(&TServiceSettings::PublicIPAddress, std::string("198.51.100.7"));
        EnableAlerts(true, true);
        emailFails = c.emailFails;
        smsFails = c.smsFails;
        calls.clear();
        // The first reply is for the failing check, the second for the repeat at the end of the
        // loop.
        replies = {"203.0.113.5", "203.0.113.5"};
        // Caught by hand and not with EXPECT_THROW, since the message has to be compared as well.
        try {
            Check();
            ADD_FAILURE() << "no error";
        } catch (const CorvaneError& e) {
            // When both alerts fail, the caller gets the error of the first channel in the list,
            // here email.
            EXPECT_EQ(e.what(), c.error);
        }
        EXPECT_EQ(calls, (std::vector<std::string>{"email 203.0.113.5 192.168.1.20 HOMEBOX", "sms 203.0.113.5",
                                                   "webhook 203.0.113.5 from '198.51.100.7'",
                                                   "log 203.0.113.5,192.168.1.20"}));
        // The address was stored before the alerts ran, so their failure does not undo it and the
        // next check has nothing to repeat.
        EXPECT_EQ(context.settings.Get(&TServiceSettings::PublicIPAddress), "203.0.113.5");
        EXPECT_EQ(StoredAddress(), "203.0.113.5");
        // A failed channel counts as ended: the record is removed, so a later start does not send
        // the alert again.
        EXPECT_FALSE(LoadPendingChange(*context.hive).has_value());
        const std::string logged = test::ReadFile(events);
        // The sms error is in the event log just when both fail. When sms fails alone the same
        // text reaches the caller through the exception and is not expected here.
        EXPECT_EQ(logged.find("\terror\tList index out of bounds (7)\n") != std::string::npos, c.secondErrorLogged)
            << logged;
        // Nothing is repeated.
        calls.clear();
        EXPECT_NO_THROW(Check());
        EXPECT_TRUE(calls.empty());
    }
}

// The address must be written to the hive before memory changes or an action runs. If memory came
// first, a refused write would leave the next check comparing equal addresses and the change would
// go unreported.
TEST_F(WatchCycleTest, RefusedRegistryWriteLosesNoChange) {
    EnableAlerts(true, true);
    replies = {"203.0.113.5"};
    Check();
    calls.clear();
    // Another process holds the hive's write lock while the address changes.
    context.hive = std::make_unique<Hive>(dir / "registry.db", Hive::Mode::OpenExisting, std::chrono::milliseconds(50));
    // A second SQLite connection to the same file plays the other process.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "registry.db").c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first
    // write and leave the hive free.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    replies = {"198.51.100.7"};
    EXPECT_THROW(Check(), RegistryError);
    EXPECT_TRUE(calls.empty());
    // Still the old address, which is what lets the next check find the change again.
    EXPECT_EQ(context.settings.Get(&TServiceSettings::PublicIPAddress), "203.0.113.5");
    // Ends the transaction and frees the lock; the check below can write again.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    // Queued again because the refused check has already used up the first reply.
    replies = {"198.51.100.7"};
    Check();
    EXPECT_EQ(calls, (std::vector<std::string>{"email 198.51.100.7 192.168.1.20 HOMEBOX", "sms 198.51.100.7",
                                               "log 198.51.100.7,192.168.1.20"}));
    EXPECT_EQ(StoredAddress(), "198.51.100.7");
}

// When both families change, the sms goes out once while the history gets one line per family,
// IPv4 first. An alert carries the last known IPv4 address even if the IPv4 lookup failed or that
// address did not change.
TEST_F(WatchCycleTest, IPv6AndIPv4ChangesAreRaisedEachWithoutHidingTheOther) {
    struct Case {
        const char* name;
        std::string reply4, reply6;
        std::vector<std::string> expected;
    } cases[] = {
        {"IPv6 alone", "203.0.113.5", "2001:db8::2", {"sms 203.0.113.5", "log 2001:db8::2,192.168.1.20"}},
        {"IPv4 alone", "198.51.100.7", "2001:db8::1", {"sms 198.51.100.7", "log 198.51.100.7,192.168.1.20"}},
        {"both", "198.51.100.7", "2001:db8::2",
         {"sms 198.51.100.7", "log 198.51.100.7,192.168.1.20", "log 2001:db8::2,192.168.1.20"}},
        {"IPv6 lookup fails", "198.51.100.7", "", {"sms 198.51.100.7", "log 198.51.100.7,192.168.1.20"}},
        {"IPv4 lookup fails", "", "2001:db8::2", {"sms 203.0.113.5", "log 2001:db8::2,192.168.1.20"}},
        {"both fail", "", "", {}},
        {"neither changes", "203.0.113.5", "2001:db8::1", {}},
    };
    EnableAlerts(false, true);
    watchIPv6 = true;
    for (const Case& c : cases) {
        // Both addresses are put back in memory before each case, so the cases do not depend on
        // their order.
        context.settings.Set(&TServiceSettings::PublicIPAddress, std::string("203.0.113.5"));
        context.settings.Set(&TServiceSettings::PublicIPv6Address, std::string("2001:db8::1"));
        calls.clear();
        replies = {c.reply4};
        replies6 = {c.reply6};
        Check();
        EXPECT_EQ(calls, c.expected) << c.name;
        // The setting starts out unset by this test and takes the answer of the watchPublicIPv6
        // step.
        EXPECT_TRUE(context.settings.Get(&TServiceSettings::WatchPublicIPv6)) << c.name;
        // A failed lookup leaves the old address standing, so that is what is expected for an
        // empty reply.
        const std::string now4 = c.reply4.empty() ? "203.0.113.5" : c.reply4;
        const std::string now6 = c.reply6.empty() ? "2001:db8::1" : c.reply6;
        EXPECT_EQ(context.settings.Get(&TServiceSettings::PublicIPAddress), now4) << c.name;
        EXPECT_EQ(context.settings.Get(&TServiceSettings::PublicIPv6Address), now6) << c.name;
        // The hive is compared for changed addresses alone: the starting values were set in
        // memory, so for an unchanged one it may hold the value of an earlier case, or none.
        if (now4 != "203.0.113.5") {
            EXPECT_EQ(StoredAddress(), now4) << c.name;
        }
        if (now6 != "2001:db8::1") {
            EXPECT_EQ(StoredAddress("PublicIPv6Address"), now6) << c.name;
        }
    }
}

TEST_F(WatchCycleTest, IPv6IsNotAskedWhileItIsNotWatched) {
    // The setting says yes while the step says no; the check must follow the step and correct the
    // setting.
    context.settings.Set(&TServiceSettings::WatchPublicIPv6, true);
    replies = {"203.0.113.5"};
    replies6 = {"2001:db8::2"};
    Check();
    // A reply is waiting in replies6, so a lookup made and then ignored would still be noticed
    // through this count.
    EXPECT_EQ(ipv6Lookups, 0);
    EXPECT_FALSE(context.settings.Get(&TServiceSettings::WatchPublicIPv6));
    EXPECT_EQ(calls, std::vector<std::string>{"log 203.0.113.5,192.168.1.20"});
    EXPECT_EQ(StoredAddress("PublicIPv6Address"), std::nullopt);
}

// The web hook comes after both alerts and before the log line, with the address it replaced.
TEST_F(WatchCycleTest, WebhookRunsAfterTheAlertsWithThePreviousAddress) {
    AddWebhook();
    EnableAlerts(true, true);
    // Two changes in a row: the first replaces nothing, the second must name the address stored by
    // the first.
    replies = {"203.0.113.5", "198.51.100.7"};
    Check();
    Check();
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "email 203.0.113.5 192.168.1.20 HOMEBOX", "sms 203.0.113.5", "webhook 203.0.113.5 from ''",
                         "log 203.0.113.5,192.168.1.20", "email 198.51.100.7 192.168.1.20 HOMEBOX",
                         "sms 198.51.100.7", "webhook 198.51.100.7 from '203.0.113.5'",
                         "log 198.51.100.7,192.168.1.20"}));
}

// A channel that runs beside the others holds up neither the alerts nor the history line: the
// line is written while it still sends, the pending change notes each action as it ends, and
// the change ends with the last one. Its error still goes to the caller when it ended in time.
TEST_F(WatchCycleTest, ChannelsBesideTheOthersHoldUpNoHistoryLine) {
    // Atomic because the check's thread sets it while the channels' threads poll it.
    std::atomic<bool> logWritten{false};
    // A copy of the fixture's function, so the wrapper below can still record the line before it
    // raises the flag.
    const auto log = steps.appendLogEntry;
    steps.appendLogEntry = [&](const std::string& data) {
        log(data);
        logWritten = true;
    };
    std::string seenBeside;
    bool besideFails = false;
    for (const char* name : {"webhook", "push"}) {
        // Being listed here is what makes a channel run beside the others; it must be in channels
        // as well, under the same name.
        steps.besideChannels.emplace_back(name);
        // The name is captured by copy, because the loop variable changes before the channel runs.
        // Everything else is captured by reference and outlives the checks.
        steps.channels.push_back(std::make_shared<FakeChannel>(name, true, [&, name](const ChannelMessage&) {
            // Each waits for the line, then looks at what a crash would leave now.
            EXPECT_TRUE(test::WaitUntil([&] { return logWritten.load(); }, std::chrono::seconds(60)));
            const auto pending = LoadPendingChange(*context.hive);
            // Both channels are made from the same lambda, so they share this one static mutex,
            // which keeps their appends to seenBeside apart.
            static std::mutex seenMutex;
            std::lock_guard lock(seenMutex);
            std::string done;
            for (const auto& action : pending ? pending->done : std::vector<std::string>{})
                done += (done.empty() ? "" : ",") + action;
            // Builds text such as "push sees email,history IPv4;", or "push sees none;" when there
            // is no pending record.
            seenBeside += std::string(name) + " sees " + (pending ? done : "none") + ";";
            // Just push fails, so the error expected from the second check is known whichever
            // channel ends first.
            return besideFails && std::string_view(name) == "push"
                       ? ChannelResult::FailedBy(std::make_exception_ptr(CorvaneError("push went wrong")))
                       : ChannelResult::SentWith();
        }));
    }
    EnableAlerts(true, false);
    replies = {"203.0.113.5", "198.51.100.7"};
    // Both channels end within the check's limit, so they are finished when this returns and
    // seenBeside can be read without the lock.
    Check();
    EXPECT_EQ(calls, (std::vector<std::string>{"email 203.0.113.5 192.168.1.20 HOMEBOX", "log 203.0.113.5,192.168.1.20"}));
    // Neither beside channel has been noted done while both wait; which one ends first is theirs.
    EXPECT_NE(seenBeside.find("webhook sees email,history IPv4"), std::string::npos) << seenBeside;
    // The search matches the beginning of the list, so it also holds if this channel looked after
    // the other had been noted done.
    EXPECT_NE(seenBeside.find("push sees email,history IPv4"), std::string::npos) << seenBeside;
    EXPECT_FALSE(LoadPendingChange(*context.hive).has_value());

    // Lowered again, or the channels of the second check would not wait for its history line.
    logWritten = false;
    besideFails = true;
    try {
        Check();
        ADD_FAILURE() << "no error";
    } catch (const CorvaneError& e) {
        EXPECT_STREQ(e.what(), "push went wrong");
    }
    EXPECT_FALSE(LoadPendingChange(*context.hive).has_value());
}

// A channel beside the others that outlasts the check's limit goes on alone; the next change
// takes over the pending record, and the late end of the earlier one leaves it alone.
TEST_F(WatchCycleTest, ALateChannelOfAnEarlierChangeLeavesTheNextChangesRecordAlone) {
    // Short, so that a check returns while its push is still held at the gate.
    steps.besideLimit = std::chrono::milliseconds(100);
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    std::set<std::string> open;  // the addresses whose push may end
    steps.besideChannels = {"push"};
    steps.channels.push_back(std::make_shared<FakeChannel>("push", true, [&](const ChannelMessage& m) {
        std::unique_lock lock(gateMutex);
        // Each push waits for its own address. The wait gives up the lock, so two pushes can be
        // held at the same time.
        gateChanged.wait(lock, [&] { return open.count(m.facts.publicIPAddress) > 0; });
        return ChannelResult::SentWith();
    }));
    // Wakes all waiters because pushes for different addresses share one condition; a single
    // wake-up could reach the one whose address is still shut.
    const auto openFor = [&](const std::string& address) {
        std::lock_guard lock(gateMutex);
        open.insert(address);
        gateChanged.notify_all();
    };
    // Whatever a failed expectation skips, no push is left waiting for the owner to join.
    struct OpenAtEnd {
        // Opens both addresses when the test leaves by any path, including a failed ASSERT.
        // Opening one a second time changes nothing, since open is a set.
        std::function<void()> open;
        ~OpenAtEnd() { open(); }
    } openAtEnd{[&] {
        openFor("203.0.113.5");
        openFor("198.51.100.7");
    }};
    const auto pending = [&] {
        const auto change = LoadPendingChange(*context.hive);
        if (!change) return std::string("none");
        std::string done;
        for (const auto& action : change->done) done += (done.empty() ? "" : ",") + action;
        return change->publicIPAddress + " done " + done;
    };
    replies = {"203.0.113.5", "198.51.100.7"};
    Check();
    // The history line is noted but push is not, so the record stays after the check has returned.
    EXPECT_EQ(pending(), "203.0.113.5 done history IPv4");
    Check();
    EXPECT_EQ(pending(), "198.51.100.7 done history IPv4");
    // The push of the first change is still running beside that of the second.
    EXPECT_EQ(context.beside.Running(), 2u);
    openFor("203.0.113.5");
    // Asserted and not just expected, because what follows means nothing unless the first push has
    // ended.
    ASSERT_TRUE(test::WaitUntil([&] { return context.beside.Running() == 1; }, std::chrono::seconds(60)));
    // The ended push belonged to the replaced change, so it neither adds itself to this record nor
    // removes it.
    EXPECT_EQ(pending(), "198.51.100.7 done history IPv4");
    openFor("198.51.100.7");
    ASSERT_TRUE(test::WaitUntil([&] { return context.beside.Running() == 0; }, std::chrono::seconds(60)));
    // The record is read as soon as the count reaches zero, so the end of the push has to be noted
    // in the hive before the count falls.
    EXPECT_EQ(pending(), "none");
    EXPECT_EQ(calls, (std::vector<std::string>{"log 203.0.113.5,192.168.1.20", "log 198.51.100.7,192.168.1.20"}));
}

// What a kill leaves in the hive at each step of a change, and what the next start does with it.
TEST_F(WatchCycleTest, AChangeIsPendingUntilItsLastActionAndAStartFinishesIt) {
    AddWebhook();
    // Every step sees what a crash at that moment would leave behind.
    std::vector<std::string> seen;
    // Writes down the pending record and the stored address at the moment of the call, which is
    // what a process killed there would leave on disk.
    const auto note = [&](const std::string& step) {
        const auto pending = LoadPendingChange(*context.hive);
        std::string done;
        for (const auto& action : pending ? pending->done : std::vector<std::string>{}) done += action + ";";
        seen.push_back(step + (pending ? " pending " + pending->publicIPAddress + " done " + done : " none") +
                       " stored " + StoredAddress().value_or("-"));
    };
    // Runs for email alone, as the sms and webhook fakes do not call the hook. That is why the
    // list below has two entries.
    onSend = [&](const std::string& channel) { note(channel); };
    const auto log = steps.appendLogEntry;
    // Notes the state before the line is written, so "history IPv4" is not yet among the done
    // actions.
    steps.appendLogEntry = [&](const std::string& data) { note("log"); log(data); };
    EnableAlerts(true, true);
    replies = {"203.0.113.5"};
    Check();
    // The two spaces after "done" come from an empty list. The record and the new address are both
    // in the hive before the first alert goes out, so a kill at any later point can be finished.
    EXPECT_EQ(seen, (std::vector<std::string>{"email pending 203.0.113.5 done  stored 203.0.113.5",
                                              "log pending 203.0.113.5 done email;sms;webhook IPv4; stored 203.0.113.5"}));
    EXPECT_FALSE(LoadPendingChange(*context.hive).has_value());

    // done is what the killed process had noted; expected is the rest, in the usual order. With
    // "email" noted, for example, the start goes on with sms, web hook and log line.
    struct Case {
        const char* name;
        std::vector<std::string> done;
        bool addressStored;  // the kill came after the address was stored
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"killed before the address was stored", {}, false,
         {"email 198.51.100.7 10.9.8.7 OLDNAME", "sms 198.51.100.7", "webhook 198.51.100.7 from '203.0.113.5'",
          "log 198.51.100.7,10.9.8.7"}},
        {"killed during the text alert", {"email"}, true,
         {"sms 198.51.100.7", "webhook 198.51.100.7 from '203.0.113.5'", "log 198.51.100.7,10.9.8.7"}},
        {"killed after the web hook", {"email", "sms", "webhook IPv4"}, true, {"log 198.51.100.7,10.9.8.7"}},
        {"killed after everything", {"email", "sms", "webhook IPv4", "history IPv4"}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built by hand to stand for the record a killed process left.
        PendingChange left;
        left.ipv4 = true;
        left.publicIPAddress = "198.51.100.7";
        // Carried in the record because the stored address may already be the new one, and then
        // the old one could not be found elsewhere.
        left.previousIPv4 = "203.0.113.5";
        left.localIPAddress = "10.9.8.7";  // the check's, not the new start's
        left.computerName = "OLDNAME";
        left.done = c.done;
        SavePendingChange(*context.hive, left);
        WriteSettingValue(context.Storage(), "PublicIPAddress", c.addressStored ? "198.51.100.7" : "203.0.113.5");
        // A new start: the record as loaded from the hive.
        context.settings.Set(&TServiceSettings::PublicIPAddress,
                             std::string(c.addressStored ? "198.51.100.7" : "203.0.113.5"));
        calls.clear();
        // No lookup replies are queued at this point: addresses and computer name come from the
        // record, which is why the alert says OLDNAME and not HOMEBOX.
        FinishPendingChange(context, steps);
        EXPECT_EQ(calls, c.expected);
        EXPECT_FALSE(LoadPendingChange(*context.hive).has_value());
        // In the first case the address was not yet stored, so finishing the change has to store
        // it too.
        EXPECT_EQ(StoredAddress(), "198.51.100.7");
        // The first check then sees no change.
        calls.clear();
        replies = {"198.51.100.7"};
        Check();
        EXPECT_TRUE(calls.empty());
        // The record is gone, so a second call finds nothing to finish.
        FinishPendingChange(context, steps);
        EXPECT_TRUE(calls.empty());
    }
}

// A kill between the history line and the note that it was written: the line is not written twice.
TEST_F(WatchCycleTest, AFinishedChangeWritesNoSecondHistoryLine) {
    const auto file = dir / "corvane.log";
    // Writes to a real file besides recording the call, with a fixed time so that the content does
    // not depend on the clock.
    steps.appendLogEntry = [&](const std::string& data) {
        calls.push_back("log " + data);
        AppendLogEntryTo(file, data, RegionalSettings{}, test::CalendarTime(2014, 12, 14, 15, 7, 9));
    };
    // Compares the data against the last entry of the file, which is how an already written line
    // is recognised.
    steps.logEndsWith = [&](const std::string& data) { return LogEndsWithEntry(file, data); };
    PendingChange left;
    // Both families are open and nothing is noted as done.
    left.ipv4 = left.ipv6 = true;
    // The newline is in the record but not in the finished log line, so the comparison has to find
    // the entry in spite of that difference.
    left.publicIPAddress = "198.51.100.7\n";
    left.publicIPv6Address = "2001:db8::1";
    left.localIPAddress = "10.9.8.7";
    // An older change followed by the line the killed process wrote without noting it. The latter
    // must be the last entry to be recognised.
    AppendLogEntryTo(file, "203.0.113.5,10.9.8.7", RegionalSettings{}, test::CalendarTime(2014, 12, 13, 1, 2, 3));
    AppendLogEntryTo(file, "198.51.100.7\n,10.9.8.7", RegionalSettings{}, test::CalendarTime(2014, 12, 14, 1, 2, 3));
    SavePendingChange(*context.hive, left);
    FinishPendingChange(context, steps);
    // The IPv4 line is skipped as already present and the IPv6 line is added.
    EXPECT_EQ(calls, (std::vector<std::string>{"log 2001:db8::1,10.9.8.7"}));
    const auto lines = SplitLogLines(test::ReadFile(file));
    // Two prepared lines and one new one; a repeated IPv4 line would make it four.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find(",198.51.100.7,10.9.8.7"), std::string::npos);
    EXPECT_NE(lines[2].find(",2001:db8::1,10.9.8.7"), std::string::npos);
}

// Each change is told to the event log (the journal) and stored with its time per family, so that
// the fleet metrics keep it across a restart; a check without a change stores nothing.
TEST_F(WatchCycleTest, ChangesAreToldAndTheirTimeIsStored) {
    const auto events = dir / "events";
    test::ScopedEnv eventLog("CORVANE_EVENT_LOG", events.c_str());
    watchIPv6 = true;
    // Three checks: both families appear, then IPv4 stays while the IPv6 lookup fails, then both
    // change.
    replies = {"203.0.113.5", "203.0.113.5", "198.51.100.7"};
    replies6 = {"2001:db8::1", "", "2001:db8::2"};
    // Taken before the check, so the stored time can be bounded on both sides without a fixed
    // clock.
    const std::time_t before = std::time(nullptr);
    EXPECT_EQ(CheckForIPChange(context, steps).outcome, CheckOutcome::Changed);
    const auto firstTime = StoredAddress("PublicIPAddressChangeTime");
    ASSERT_TRUE(firstTime.has_value());
    // The time is stored as decimal text in seconds, comparable with std::time.
    EXPECT_GE(std::stoll(*firstTime), before);
    EXPECT_LE(std::stoll(*firstTime), std::time(nullptr));
    EXPECT_TRUE(StoredAddress("PublicIPv6AddressChangeTime").has_value());
    // A recognisable old time. Without it, a rewrite within the same second would leave the same
    // text and go unnoticed.
    context.hive->WriteValue(kSettingsKey, "PublicIPAddressChangeTime", ValueType::REG_SZ, StringValueData("100"));
    // An unchanged IPv4 address does not hide the failed IPv6 lookup: the outcome is the failure.
    EXPECT_EQ(CheckForIPChange(context, steps).outcome, CheckOutcome::LookupFailed) << "the IPv6 lookup gave none";
    EXPECT_EQ(StoredAddress("PublicIPAddressChangeTime"), "100");
    EXPECT_EQ(CheckForIPChange(context, steps).outcome, CheckOutcome::Changed);
    EXPECT_NE(StoredAddress("PublicIPAddressChangeTime"), "100");

    const std::string text = test::ReadFile(events);
    // An empty previous address is written as (none), and each family has its own wording.
    for (const char* line : {"CorvaneSvc\tinformation\tPublic IP address changed from (none) to 203.0.113.5\n",
                             "CorvaneSvc\tinformation\tPublic IPv6 address changed from (none) to 2001:db8::1\n",
                             "CorvaneSvc\tinformation\tPublic IP address changed from 203.0.113.5 to 198.51.100.7\n",
                             "CorvaneSvc\tinformation\tPublic IPv6 address changed from 2001:db8::1 to 2001:db8::2\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << " in:\n" << text;
    }
}

TEST(CheckStatusText, TellsTheAddressesAndTheLastCheck) {
    TServiceSettings settings;
    const std::tm when = test::CalendarTime(2026, 12, 17, 4, 5, 6);
    struct Case {
        const char* ipv4;
        bool watchIPv6;
        const char* ipv6;
        CheckOutcome outcome;
        const char* expected;
    };
    // An IPv6 address shows up just when it is watched and known: the second case has one that is
    // not watched, the last watches but has none. "none yet" stands for a missing IPv4 address.
    const Case cases[] = {
        {"", false, "", CheckOutcome::LookupFailed,
         "Public IP address none yet; last check 2026-12-17 04:05:06: lookup gave no answer"},
        {"203.0.113.5", false, "2001:db8::1", CheckOutcome::Unchanged,
         "Public IP address 203.0.113.5; last check 2026-12-17 04:05:06: address unchanged"},
        {"203.0.113.5", true, "2001:db8::1", CheckOutcome::Changed,
         "Public IP address 203.0.113.5, 2001:db8::1; last check 2026-12-17 04:05:06: address changed"},
        {"203.0.113.5", true, "", CheckOutcome::Failed,
         "Public IP address 203.0.113.5; last check 2026-12-17 04:05:06: check failed"},
    };
    for (const Case& c : cases) {
        settings.PublicIPAddress = c.ipv4;
        settings.WatchPublicIPv6 = c.watchIPv6;
        settings.PublicIPv6Address = c.ipv6;
        EXPECT_EQ(CheckStatusText(settings, c.outcome, when), c.expected);
    }
}

TEST_F(WatchCycleTest, MetricsFileIsWrittenAfterEveryCheckEvenWhenAnAlertFails) {
    const auto file = dir / "corvane.prom";
    // The path is read from the hive, so it is written there and not set in memory.
    context.hive->WriteValue(kSettingsKey, "MetricsFile", ValueType::REG_SZ, StringValueData(file.string()));
    EnableAlerts(true, false);
    emailFails = true;
    // First a failed lookup, then a change whose email fails.
    replies = {"", "203.0.113.5"};
    CheckAndUpdateMetrics(context, steps);
    // The newline on both sides ties the match to a whole line, so a count of 10 would not pass
    // for 1.
    EXPECT_NE(test::ReadFile(file).find("\ncorvane_lookup_failures_total 1\n"), std::string::npos);
    // No address is known yet, so there must be no address line instead of one with an empty
    // address.
    EXPECT_EQ(test::ReadFile(file).find("corvane_public_ip_info{"), std::string::npos);

    // The error still reaches the caller, yet the file read next already has the new address: it
    // is written before the error is passed on.
    EXPECT_THROW(CheckAndUpdateMetrics(context, steps), CorvaneError);
    const std::string text = test::ReadFile(file);
    EXPECT_NE(text.find("\ncorvane_public_ip_info{address=\"203.0.113.5\",family=\"ipv4\"} 1\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\ncorvane_last_change_timestamp_seconds{family=\"ipv4\"} "), std::string::npos) << text;
    EXPECT_EQ(test::ReadFile(dir / "metrics-file"), file.string() + "\n") << "the file is recorded for a purge";
    // The second check had an answer, so its failed alert does not count as a failed lookup.
    EXPECT_EQ(context.metrics.Read().lookupFailures, 1u);
}

// The DNS entries are kept after every check, changed or not, with what the lookups found
// (an empty address is a failed lookup), after the change's actions.
TEST_F(WatchCycleTest, AfterEveryCheckRunsAlsoWithoutAChange) {
    EnableAlerts(true, false);
    // Records the findings as "after IPv4|IPv6|6", with "-" at the end when IPv6 is not watched.
    steps.withCheckFindings = [this](ServiceContext&, const std::string& ipv4, const std::string& ipv6, bool watch) {
        calls.push_back("after " + ipv4 + "|" + ipv6 + "|" + (watch ? "6" : "-"));
    };
    // A change, the same address again and a failed lookup. The last must arrive as an empty
    // address, not as the known 203.0.113.5.
    replies = {"203.0.113.5", "203.0.113.5", ""};
    Check();
    Check();
    Check();
    // The fourth check finds the known IPv4 address and a new IPv6 one, so the email names the
    // IPv4 address while the log line has the IPv6 one.
    watchIPv6 = true;
    replies = {"203.0.113.5"};
    replies6 = {"2001:db8::5"};
    Check();
    EXPECT_EQ(calls, (std::vector<std::string>{"email 203.0.113.5 192.168.1.20 HOMEBOX", "log 203.0.113.5,192.168.1.20",
                                               "after 203.0.113.5||-", "after 203.0.113.5||-", "after ||-",
                                               "email 203.0.113.5 192.168.1.20 HOMEBOX", "log 2001:db8::5,192.168.1.20",
                                               "after 203.0.113.5|2001:db8::5|6"}));
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// What a check reports to Check Now and the status: the outcome and the addresses or reasons.
TEST_F(WatchCycleTest, ReportsWhatTheCheckFound) {
    // Supplies the reason for a failed lookup by family; the report puts "IPv6: " before the
    // second one and joins the two with "; ".
    steps.lookupFailure = [](bool ipv6) { return ipv6 ? std::string("v6 page: time-out") : "page: HTTP status 500"; };
    struct Case {
        const char* name;
        std::vector<std::string> replies;
        bool watchIPv6;
        std::vector<std::string> replies6;
        CheckOutcome outcome;
        std::string previous, address, reason;
    };
    const std::vector<Case> cases = {
        {"first answer", {"203.0.113.5"}, false, {}, CheckOutcome::Changed, "", "203.0.113.5", ""},
        {"same answer", {"203.0.113.5"}, false, {}, CheckOutcome::Unchanged, "", "203.0.113.5", ""},
        {"new answer", {"203.0.113.6"}, false, {}, CheckOutcome::Changed, "203.0.113.5", "203.0.113.6", ""},
        {"no answer", {}, false, {}, CheckOutcome::LookupFailed, "", "", "page: HTTP status 500"},
        {"IPv6 fails alone", {"203.0.113.6"}, true, {}, CheckOutcome::LookupFailed, "", "203.0.113.6",
         "IPv6: v6 page: time-out"},
        {"IPv6 changes alone", {"203.0.113.6"}, true, {"2001:db8::1"}, CheckOutcome::Changed, "", "2001:db8::1", ""},
        {"both fail", {}, true, {}, CheckOutcome::LookupFailed, "", "", "page: HTTP status 500; IPv6: v6 page: time-out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replies = c.replies;
        watchIPv6 = c.watchIPv6;
        replies6 = c.replies6;
        const CheckReport found = CheckForIPChange(context, steps);
        EXPECT_EQ(found.outcome, c.outcome);
        EXPECT_EQ(found.previous, c.previous);
        EXPECT_EQ(found.address, c.address);
        EXPECT_EQ(found.reason, c.reason);
    }
}

TEST_F(WatchCycleTest, AReportedCheckKeepsTheErrorThatEndedIt) {
    EnableAlerts(true, false);
    emailFails = true;
    replies = {"203.0.113.5"};
    // The error comes back in the result instead of being thrown, so the caller has both the
    // report and the exception.
    const CheckRun run = ReportedCheck(context, steps, CheckTrigger::CheckNow);
    // Asserted first, since the report is expected to describe this error.
    ASSERT_TRUE(run.error);
    EXPECT_EQ(run.report.outcome, CheckOutcome::Failed);
    // The reason is the text of the alert's error; the lookup itself had succeeded.
    EXPECT_EQ(run.report.reason, "'25 ' is not a valid integer value");
    EXPECT_EQ(run.report.trigger, CheckTrigger::CheckNow);
    EXPECT_GT(run.report.when, 0);
}

}  // namespace
}  // namespace corvane
