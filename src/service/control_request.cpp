#include "service/control_request.h"

namespace corvane {

ControlCommand ParseControlCommand(std::string_view line) {
    if (line == "GetSettings") return ControlCommand::GetSettings;
    if (line == "UpdateStatus") return ControlCommand::UpdateStatus;
    if (line == "GetCellularProviders") return ControlCommand::GetCellularProviders;
    if (line == "SaveSettings") return ControlCommand::SaveSettings;
    return ControlCommand::Unknown;
}

ControlRequest ReadControlRequest(control::LineReader& reader) {
    ControlRequest request;
    request.command = ParseControlCommand(reader.ReadLine());
    if (request.command == ControlCommand::SaveSettings) {
        request.list = reader.ReadCountedList(kSaveSettingsLinesKept);
    }
    return request;
}

}  // namespace corvane
