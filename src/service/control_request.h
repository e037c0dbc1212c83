#pragma once
// Reading one control request: the command line and, for SaveSettings, the list behind it.
// Kept apart from the server's sockets and threads so a fuzzer can drive it from memory.
#include <string_view>

#include "common/control_framing.h"
#include "common/text_rules.h"

namespace corvane {

enum class ControlCommand { GetSettings, UpdateStatus, GetCellularProviders, SaveSettings, Unknown };

// Whole-line, case-sensitive comparison with the four command words.
ControlCommand ParseControlCommand(std::string_view line);

// The lines of a SaveSettings request that are ever used: line 0 and the 18 values. Lines past
// these are read (the request is applied only once it has arrived whole) but not kept.
inline constexpr std::size_t kSaveSettingsLinesKept = 19;

struct ControlRequest {
    ControlCommand command = ControlCommand::Unknown;
    StringList list;  // the SaveSettings request; empty for the other commands
};

// Reads the command line, then for SaveSettings its counted list. Throws the reader's
// ControlError subtypes; nothing is read after the command line of an unknown command.
ControlRequest ReadControlRequest(control::LineReader& reader);

}  // namespace corvane
