// Feeds arbitrary bytes to the server's reading of a request, as if a client had sent them,
// split into reads of a size taken from the input.
//
// Invariants: only ControlError subtypes escape; a request read whole re-encodes to bytes that
// read back to the same request; no line kept is longer than the limit or holds an LF; a
// SaveSettings list keeps at most the lines that are ever used.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/control_framing.h"
#include "common/errors.h"
#include "service/control_request.h"

namespace {

using corvane::ControlCommand;
using corvane::ControlRequest;

const char* CommandWord(ControlCommand command) {
    switch (command) {
        case ControlCommand::GetSettings: return "GetSettings";
        case ControlCommand::UpdateStatus: return "UpdateStatus";
        case ControlCommand::GetCellularProviders: return "GetCellularProviders";
        case ControlCommand::SaveSettings: return "SaveSettings";
        case ControlCommand::GetPublicIPv6: return corvane::control::kGetPublicIPv6Command;
        case ControlCommand::Unknown: return nullptr;
    }
    return nullptr;
}

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the size of each read (1..128), so splits land everywhere, and
    // whether the peer is refused.
    const std::size_t chunk = static_cast<std::size_t>(data[0] & 0x7F) + 1;
    const std::string_view wire(reinterpret_cast<const char*>(data + 1), size - 1);

    ControlRequest request;
    try {
        corvane::control::MemorySource source(wire, chunk);
        corvane::control::LineReader reader(source);
        // A refused peer: nothing may be read after its command line.
        if (data[0] & 0x80) {
            Check(!corvane::ReadControlRequest(reader, [] { return false; }).has_value());
            return 0;
        }
        request = *corvane::ReadControlRequest(reader);
    } catch (const corvane::ControlError&) {
        return 0;  // the server ends that connection; nothing else may escape
    }

    Check(request.list.size() <= corvane::kSaveSettingsLinesKept);
    if (request.command != ControlCommand::SaveSettings) Check(request.list.empty());
    for (const auto& line : request.list) {
        Check(line.size() <= corvane::control::kMaxLineBytes);
        Check(line.find('\n') == std::string::npos);
    }

    const char* word = CommandWord(request.command);
    if (word == nullptr) return 0;
    std::string again = corvane::control::EncodeLine(word);
    if (request.command == ControlCommand::SaveSettings) {
        bool encodable = true;
        for (const auto& line : request.list) encodable = encodable && line.size() < corvane::control::kMaxLineBytes;
        if (!encodable) return 0;
        again += corvane::control::EncodeCountedList(request.list);
    }
    corvane::control::MemorySource source(again, chunk);
    corvane::control::LineReader reader(source);
    const ControlRequest reread = *corvane::ReadControlRequest(reader);
    Check(reread.command == request.command);
    Check(reread.list == request.list);
    return 0;
}
