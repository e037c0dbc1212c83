#pragma once
// The command words of the control protocol, for the service, the clients and the tests alike.
#include <array>
#include <string_view>

namespace corvane {

enum class ControlCommand { GetSettings, UpdateStatus, GetCellularProviders, SaveSettings, GetPublicIPv6,
                            SaveSettingsChecked, GetNamedSettings, SaveNamedSettings, ListNotifyTargets,
                            AddNotifyTarget, RemoveNotifyTarget, TestNotifyTargets, SetHealthCheckURL,
                            TestHealthCheck, GetDnsEntries, SaveDnsEntry, GetHistoryLog, ClearHistoryLog,
                            CheckNow, GetLastCheck, GetAlertResults, ReloadSettings, Unknown };

// What the server must know of each command besides its word.
//  - kFromMemory: answered from the record in memory. Any other command may wait on the hive (a
//    save waits up to its busy time-out while another process holds the hive) or on the
//    network, so the server leaves a thread free for the others while it runs.
//  - kAnswersError: a failure is told to the client as the one line of its reply (SaveAnswer);
//    any other command's failure closes the connection without a reply.
inline constexpr bool kFromMemory = true, kMayWait = false;
inline constexpr bool kAnswersError = true, kClosesOnError = false;

struct ControlCommandWord {
    ControlCommand command;
    std::string_view word;
    bool fromMemory;
    bool answersError;
};

// A new command is one line here, its handler in the server (with the lines of its list that the
// server keeps, in control_request.h), and its call in the client.
inline constexpr std::array kControlCommandWords{
    ControlCommandWord{ControlCommand::GetSettings, "GetSettings", kFromMemory, kClosesOnError},
    ControlCommandWord{ControlCommand::UpdateStatus, "UpdateStatus", kFromMemory, kClosesOnError},
    ControlCommandWord{ControlCommand::GetCellularProviders, "GetCellularProviders", kFromMemory, kClosesOnError},
    ControlCommandWord{ControlCommand::SaveSettings, "SaveSettings", kMayWait, kClosesOnError},
    ControlCommandWord{ControlCommand::GetPublicIPv6, "GetPublicIPv6", kFromMemory, kClosesOnError},
    ControlCommandWord{ControlCommand::SaveSettingsChecked, "SaveSettingsChecked", kMayWait, kAnswersError},
    ControlCommandWord{ControlCommand::GetNamedSettings, "GetNamedSettings", kFromMemory, kClosesOnError},
    ControlCommandWord{ControlCommand::SaveNamedSettings, "SaveNamedSettings", kMayWait, kAnswersError},
    ControlCommandWord{ControlCommand::ListNotifyTargets, "ListNotifyTargets", kMayWait, kAnswersError},
    ControlCommandWord{ControlCommand::AddNotifyTarget, "AddNotifyTarget", kMayWait, kAnswersError},
    ControlCommandWord{ControlCommand::RemoveNotifyTarget, "RemoveNotifyTarget", kMayWait, kAnswersError},
    ControlCommandWord{ControlCommand::TestNotifyTargets, "TestNotifyTargets", kMayWait, kAnswersError},
    ControlCommandWord{ControlCommand::SetHealthCheckURL, "SetHealthCheckURL", kMayWait, kAnswersError},
    ControlCommandWord{ControlCommand::TestHealthCheck, "TestHealthCheck", kMayWait, kAnswersError},
    ControlCommandWord{ControlCommand::GetDnsEntries, "GetDnsEntries", kMayWait, kClosesOnError},
    ControlCommandWord{ControlCommand::SaveDnsEntry, "SaveDnsEntry", kMayWait, kAnswersError},
    ControlCommandWord{ControlCommand::GetHistoryLog, "GetHistoryLog", kMayWait, kClosesOnError},
    ControlCommandWord{ControlCommand::ClearHistoryLog, "ClearHistoryLog", kMayWait, kClosesOnError},
    // A check at once (or the end of the one running), answered when it ends with its report
    // (check_report.h); GetLastCheck answers the last report without a check.
    ControlCommandWord{ControlCommand::CheckNow, "CheckNow", kMayWait, kClosesOnError},
    ControlCommandWord{ControlCommand::GetLastCheck, "GetLastCheck", kFromMemory, kClosesOnError},
    // How each alert channel's last send went (alert_results.h).
    ControlCommandWord{ControlCommand::GetAlertResults, "GetAlertResults", kFromMemory, kClosesOnError},
    // The settings read again as on SIGHUP, answered (kSavedAnswer) once they are in force; the
    // check that follows a reload goes on after the answer.
    ControlCommandWord{ControlCommand::ReloadSettings, "ReloadSettings", kMayWait, kAnswersError},
};

// The answer of SaveSettingsChecked, SaveNamedSettings and ClearHistoryLog (line 1 of the reply)
// when every value was applied; any other text is the error that stopped the save.
inline constexpr std::string_view kSavedAnswer = "OK";

// The entry of a command; nullptr for Unknown.
constexpr const ControlCommandWord* FindCommandWord(ControlCommand command) {
    for (const ControlCommandWord& entry : kControlCommandWords)
        if (entry.command == command) return &entry;
    return nullptr;
}

// The word of a command; empty for Unknown.
constexpr std::string_view CommandWord(ControlCommand command) {
    const ControlCommandWord* entry = FindCommandWord(command);
    return entry ? entry->word : std::string_view{};
}

// The traits of a command; an unknown one is refused at once, from memory.
constexpr bool AnsweredFromMemory(ControlCommand command) {
    const ControlCommandWord* entry = FindCommandWord(command);
    return entry ? entry->fromMemory : kFromMemory;
}
constexpr bool AnswersItsError(ControlCommand command) {
    const ControlCommandWord* entry = FindCommandWord(command);
    return entry ? entry->answersError : kClosesOnError;
}

// Whole-line, case-sensitive comparison with the command words.
constexpr ControlCommand ParseControlCommand(std::string_view line) {
    for (const ControlCommandWord& entry : kControlCommandWords)
        if (entry.word == line) return entry.command;
    return ControlCommand::Unknown;
}

}  // namespace corvane
