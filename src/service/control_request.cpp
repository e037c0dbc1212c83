#include "service/control_request.h"

namespace corvane {

ControlCommand ParseControlCommand(std::string_view line) {
    if (line == "GetSettings") return ControlCommand::GetSettings;
    if (line == "UpdateStatus") return ControlCommand::UpdateStatus;
    if (line == "GetCellularProviders") return ControlCommand::GetCellularProviders;
    if (line == "SaveSettings") return ControlCommand::SaveSettings;
    if (line == control::kGetPublicIPv6Command) return ControlCommand::GetPublicIPv6;
    return ControlCommand::Unknown;
}

std::optional<ControlRequest> ReadControlRequest(control::LineReader& reader, const std::function<bool()>& admit) {
    ControlRequest request;
    request.command = ParseControlCommand(reader.ReadLine());
    if (admit && !admit()) return std::nullopt;
    if (request.command == ControlCommand::SaveSettings) {
        request.list = reader.ReadCountedList(kSaveSettingsLinesKept);
    }
    return request;
}

}  // namespace corvane
