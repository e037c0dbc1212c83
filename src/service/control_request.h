#pragma once
// Reading one control request: the command line and, for SaveSettings, the list behind it.
// Kept apart from the server's sockets and threads so a fuzzer can drive it from memory.
#include <functional>
#include <optional>
#include <string_view>

#include "common/control_framing.h"
#include "common/text_rules.h"

namespace corvane {

enum class ControlCommand { GetSettings, UpdateStatus, GetCellularProviders, SaveSettings, GetPublicIPv6, Unknown };

// Whole-line, case-sensitive comparison with the four command words.
ControlCommand ParseControlCommand(std::string_view line);

// The lines of a SaveSettings request that are ever used: line 0 and the 18 values. Lines past
// these are read (the request is applied only once it has arrived whole) but not kept.
inline constexpr std::size_t kSaveSettingsLinesKept = 19;

struct ControlRequest {
    ControlCommand command = ControlCommand::Unknown;
    StringList list;  // the SaveSettings request; empty for the other commands
};

// Reads the command line; then asks admit (when given) whether this peer is served at all,
// and returns nullopt when it is not; then, for SaveSettings, reads its counted list. Throws
// the reader's ControlError subtypes; nothing is read after the command line of an unknown
// command. Asking only once the line is in lets a refused peer see an orderly close.
std::optional<ControlRequest> ReadControlRequest(control::LineReader& reader,
                                                 const std::function<bool()>& admit = nullptr);

}  // namespace corvane
