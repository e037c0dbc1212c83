#include "service/change_actions.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/event_log.h"
#include "platform/systemd_unit.h"
#include "service/watch_cycle.h"

namespace corvane {

namespace {

// The progress and the end of a change are noted as they happen. A hive that refuses the note
// (another process holds it) costs at most a repeated action after a crash, so the actions go on.
void NoteProgress(ServiceContext& context, const PendingChange* change) {
    try {
        if (change) {
            SavePendingChange(*context.hive, *change);
        } else {
            ClearPendingChange(*context.hive);
        }
    } catch (const std::exception& e) {
        WriteEventLog(kServiceName, EventType::Warning,
                      std::string("The progress of an address change could not be noted: ") + e.what());
    }
}

// The hive keeps one pending change. An action of an earlier change that still runs once a new
// change has begun leaves the record to the new one. Under changeRecordMutex.
std::mutex changeRecordMutex;
unsigned long latestChange = 0;

// A change's actions as they end, on the check's thread and beside it: what is done, and the
// errors of those that ran beside. Under mutex.
struct ChangeProgress {
    std::mutex mutex;
    unsigned long generation = 0;
    PendingChange change;
    int beside = 0;            // actions still running beside
    bool orderedEnded = false;  // the channels in order and the log lines
    bool abandoned = false;     // the change no longer waits: errors go to the event log
    std::vector<std::exception_ptr> errors;
};

// Notes an action done (none: only the progress), and the change's end once nothing is left.
void Settle(ServiceContext& context, ChangeProgress& progress, const std::string* action) {
    if (action) progress.change.done.push_back(*action);
    const bool over = progress.orderedEnded && progress.beside == 0;
    std::lock_guard lock(changeRecordMutex);
    if (progress.generation == latestChange) NoteProgress(context, over ? nullptr : &progress.change);
}

bool RunsBeside(const WatchCycleSteps& steps, std::string_view name) {
    return std::find(steps.besideChannels.begin(), steps.besideChannels.end(), name) != steps.besideChannels.end();
}

}  // namespace

void BeginChange() {
    std::lock_guard lock(changeRecordMutex);
    ++latestChange;
}

std::function<void(bool)> StartChangeActions(ServiceContext& context, const WatchCycleSteps& steps,
                                             PendingChange& change, BesideJobs::Batch& batch) {
    const SettingsRecord& settings = context.settings;
    auto progress = std::make_shared<ChangeProgress>();
    progress->change = change;
    {
        std::lock_guard lock(changeRecordMutex);
        progress->generation = latestChange;
    }
    auto firstError = std::make_shared<std::exception_ptr>();
    const auto report = [firstError](const std::exception_ptr& error) {
        if (error && !*firstError) {
            *firstError = error;
        } else if (error) {
            LogCheckError(error);
        }
    };
    const auto done = [&](const std::string& action) {
        std::lock_guard lock(progress->mutex);
        return progress->change.Done(action);
    };
    // Runs an action the change still lacks, then notes it done: a crash repeats at most the
    // one in flight. An action that answers false was not for this change and is not noted.
    const auto run = [&](const std::string& action, const std::function<bool()>& act) {
        if (done(action) || !act()) return;
        std::lock_guard lock(progress->mutex);
        Settle(context, *progress, &action);
    };
    const auto send = [&](const std::shared_ptr<MessageChannel>& channel, const std::string& action,
                          const std::string& address, const std::string& previous, bool wholeChange) {
        ChannelMessage message = ChangeMessage(context, address, previous, wholeChange);
        if (!RunsBeside(steps, channel->Name())) {
            run(action, [&] {
                const ChannelResult result = channel->Send(message);
                report(result.error);
                return result.outcome != ChannelResult::Outcome::NotConfigured;
            });
            return;
        }
        if (done(action)) return;
        {
            std::lock_guard lock(progress->mutex);
            ++progress->beside;
        }
        batch.Start([&context, progress, channel, action, message = std::move(message)] {
            const ChannelResult result = channel->Send(message);
            std::lock_guard lock(progress->mutex);
            --progress->beside;
            if (result.error && progress->abandoned) LogCheckError(result.error);
            if (result.error && !progress->abandoned) progress->errors.push_back(result.error);
            Settle(context, *progress,
                   result.outcome != ChannelResult::Outcome::NotConfigured ? &action : nullptr);
        });
    };
    // Those beside first, so their time runs while the ordered ones are sent: started after a
    // slow email, they would find the batch's deadline already passed.
    for (const bool beside : {true, false}) {
        for (const auto& channel : steps.channels) {
            if (RunsBeside(steps, channel->Name()) != beside) continue;
            const std::string name(channel->Name());
            if (!channel->PerAddress()) {
                send(channel, name, settings.Get(&TServiceSettings::PublicIPAddress), change.previousIPv4, true);
                continue;
            }
            if (change.ipv4) send(channel, name + " IPv4", change.publicIPAddress, change.previousIPv4, false);
            if (change.ipv6) send(channel, name + " IPv6", change.publicIPv6Address, change.previousIPv6, false);
        }
    }
    const std::string local = "," + settings.Get(&TServiceSettings::LocalIPAddress);
    // A line written just before a crash is not written again.
    const auto logLine = [&](const std::string& data) {
        if (!(change.resumed && steps.logEndsWith && steps.logEndsWith(data))) steps.appendLogEntry(data);
        return true;
    };
    if (change.ipv4) run("history IPv4", [&] { return logLine(change.publicIPAddress + local); });
    if (change.ipv6) run("history IPv6", [&] { return logLine(change.publicIPv6Address + local); });
    {
        std::lock_guard lock(progress->mutex);
        progress->orderedEnded = true;
        Settle(context, *progress, nullptr);
    }
    // Once the batch was waited for: the errors of those that ended go on, the rest run alone.
    return [progress, firstError, report, &change, limit = steps.besideLimit](bool allEnded) {
        {
            std::lock_guard lock(progress->mutex);
            progress->abandoned = true;
            for (const auto& error : progress->errors) report(error);
            change.done = progress->change.done;
            allEnded = allEnded || progress->beside == 0;
        }
        if (!allEnded) {
            WriteEventLog(kServiceName, EventType::Warning,
                          "An alert of the address change is still being sent after " +
                              std::to_string(limit.count() / 1000) +
                              " s; the checks go on meanwhile, and the change is noted done once it ends.");
        }
        if (*firstError) std::rethrow_exception(*firstError);
    };
}

}  // namespace corvane
