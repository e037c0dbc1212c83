#pragma once
// Reading one control request: the command line and, for the commands that send one (the
// saves), the list behind it. Kept apart from the server's sockets and threads so a fuzzer can
// drive it from memory.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/settings_table.h"
#include "core/text_rules.h"
#include "protocol/control_commands.h"
#include "protocol/control_framing.h"

namespace corvane {

// The lines of a SaveSettings request that are ever used: line 0 and the 18 values. Lines past
// these are read (the request is applied only once it has arrived whole) but not kept.
inline constexpr std::size_t kSaveSettingsLinesKept =
    static_cast<std::size_t>(ValueLineCount(SettingsList::SaveSettings)) + 1;
// A SaveNamedSettings request: line 0 and room for every named setting more than once.
inline constexpr std::size_t kSaveNamedSettingsLinesKept = 64;
static_assert(NamedSettingCount() < static_cast<int>(kSaveNamedSettingsLinesKept));

// The request of a command with one argument: line 0 and the argument.
inline constexpr std::size_t kOneArgumentLinesKept = 2;

// The lines of the list a command sends that are kept; 0 for a command that sends none.
constexpr std::size_t ListLinesKept(ControlCommand command) {
    switch (command) {
        case ControlCommand::SaveSettings:
        case ControlCommand::SaveSettingsChecked: return kSaveSettingsLinesKept;
        case ControlCommand::SaveNamedSettings:
        case ControlCommand::SaveDnsEntry: return kSaveNamedSettingsLinesKept;
        case ControlCommand::AddNotifyTarget:
        case ControlCommand::RemoveNotifyTarget:
        case ControlCommand::TestNotifyTargets:
        case ControlCommand::SetHealthCheckURL: return kOneArgumentLinesKept;
        default: return 0;
    }
}

struct ControlRequest {
    ControlCommand command = ControlCommand::Unknown;
    StringList list;  // the list of a save; empty for the other commands
    std::string unknownWord;  // an unknown command's line, printable and cut short, for the log
};

// Reads one request through a LineReader, in as many goes as its source needs: while the
// source has nothing yet, Continue returns false and the next call goes on where this one
// stopped. Nothing is read after the command line of an unknown command.
class ControlRequestReader {
public:
    explicit ControlRequestReader(control::LineReader& reader) : reader_(reader) {}
    // True once the whole request is in. Throws the reader's ControlError subtypes.
    bool Continue();
    ControlRequest& Request() { return request_; }

private:
    enum class Step { Command, Count, Lines, Done };
    control::LineReader& reader_;
    ControlRequest request_;
    Step step_ = Step::Command;
    std::int32_t remaining_ = 0;
};

// The answer of SaveSettingsChecked and SaveNamedSettings: "1" and "OK" when every value was
// applied, otherwise "1" and the error that stopped the save as one line (line breaks as
// blanks, cut to the line limit).
StringList SaveAnswer(std::optional<std::string_view> error);

// Reads a whole request from a source that blocks rather than run dry.
ControlRequest ReadControlRequest(control::LineReader& reader);

}  // namespace corvane
