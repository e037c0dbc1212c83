#pragma once
// The command words of the control protocol, for the service, the clients and the tests alike.
#include <array>
#include <string_view>

namespace corvane {

enum class ControlCommand { GetSettings, UpdateStatus, GetCellularProviders, SaveSettings, GetPublicIPv6,
                            SaveSettingsChecked, GetNamedSettings, SaveNamedSettings, ListNotifyTargets,
                            AddNotifyTarget, RemoveNotifyTarget, TestNotifyTargets, SetHealthCheckURL,
                            TestHealthCheck, GetDnsEntries, SaveDnsEntry, GetHistoryLog, ClearHistoryLog,
                            CheckNow, GetLastCheck, Unknown };

struct ControlCommandWord {
    ControlCommand command;
    std::string_view word;
};

inline constexpr std::array kControlCommandWords{
    ControlCommandWord{ControlCommand::GetSettings, "GetSettings"},
    ControlCommandWord{ControlCommand::UpdateStatus, "UpdateStatus"},
    ControlCommandWord{ControlCommand::GetCellularProviders, "GetCellularProviders"},
    ControlCommandWord{ControlCommand::SaveSettings, "SaveSettings"},
    ControlCommandWord{ControlCommand::GetPublicIPv6, "GetPublicIPv6"},
    ControlCommandWord{ControlCommand::SaveSettingsChecked, "SaveSettingsChecked"},
    ControlCommandWord{ControlCommand::GetNamedSettings, "GetNamedSettings"},
    ControlCommandWord{ControlCommand::SaveNamedSettings, "SaveNamedSettings"},
    ControlCommandWord{ControlCommand::ListNotifyTargets, "ListNotifyTargets"},
    ControlCommandWord{ControlCommand::AddNotifyTarget, "AddNotifyTarget"},
    ControlCommandWord{ControlCommand::RemoveNotifyTarget, "RemoveNotifyTarget"},
    ControlCommandWord{ControlCommand::TestNotifyTargets, "TestNotifyTargets"},
    ControlCommandWord{ControlCommand::SetHealthCheckURL, "SetHealthCheckURL"},
    ControlCommandWord{ControlCommand::TestHealthCheck, "TestHealthCheck"},
    ControlCommandWord{ControlCommand::GetDnsEntries, "GetDnsEntries"},
    ControlCommandWord{ControlCommand::SaveDnsEntry, "SaveDnsEntry"},
    ControlCommandWord{ControlCommand::GetHistoryLog, "GetHistoryLog"},
    ControlCommandWord{ControlCommand::ClearHistoryLog, "ClearHistoryLog"},
    // A check at once (or the end of the one running), answered when it ends with its report
    // (check_report.h); GetLastCheck answers the last report without a check.
    ControlCommandWord{ControlCommand::CheckNow, "CheckNow"},
    ControlCommandWord{ControlCommand::GetLastCheck, "GetLastCheck"},
};

// The answer of SaveSettingsChecked, SaveNamedSettings and ClearHistoryLog (line 1 of the reply)
// when every value was applied; any other text is the error that stopped the save.
inline constexpr std::string_view kSavedAnswer = "OK";

// The word of a command; empty for Unknown.
constexpr std::string_view CommandWord(ControlCommand command) {
    for (const ControlCommandWord& entry : kControlCommandWords)
        if (entry.command == command) return entry.word;
    return {};
}

// Whole-line, case-sensitive comparison with the command words.
constexpr ControlCommand ParseControlCommand(std::string_view line) {
    for (const ControlCommandWord& entry : kControlCommandWords)
        if (entry.word == line) return entry.command;
    return ControlCommand::Unknown;
}

}  // namespace corvane
