// Feeds arbitrary bytes to the server's reading of a request, as if a client had sent them,
// split into reads of a size taken from the input.
//
// Invariants: only ControlError subtypes escape; a request read whole re-encodes to bytes that
// read back to the same request; no line kept is longer than the limit or holds an LF; a
// save's list keeps at most the lines that are ever used; a request read in many goes
// (a source that runs dry before every read, as a non-blocking socket does) comes out the same
// as one read in one go.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "common/control_framing.h"
#include "common/errors.h"
#include "service/control_request.h"

namespace {

using corvane::ControlCommand;
using corvane::ControlRequest;

void Check(bool condition) {
    if (!condition) std::abort();
}

// Has nothing for now before every read, then hands out one chunk.
class StallingSource : public corvane::control::ByteSource {
public:
    StallingSource(std::string_view data, std::size_t chunk) : inner_(data, chunk) {}
    std::size_t Read(char* buffer, std::size_t size) override {
        stalled_ = !stalled_;
        if (stalled_) return corvane::control::kNothingYet;
        return inner_.Read(buffer, size);
    }

private:
    corvane::control::MemorySource inner_;
    bool stalled_ = false;
};

// The request read in as many goes as the source needs; nullopt when reading failed.
std::optional<ControlRequest> ReadInGoes(std::string_view wire, std::size_t chunk) {
    StallingSource source(wire, chunk);
    corvane::control::LineReader reader(source);
    corvane::ControlRequestReader request(reader);
    try {
        while (!request.Continue()) {
        }
        return std::move(request.Request());
    } catch (const corvane::ControlError&) {
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the size of each read (1..128), so splits land everywhere, and
    // whether the request is also read in many goes.
    const std::size_t chunk = static_cast<std::size_t>(data[0] & 0x7F) + 1;
    const std::string_view wire(reinterpret_cast<const char*>(data + 1), size - 1);

    ControlRequest request;
    try {
        corvane::control::MemorySource source(wire, chunk);
        corvane::control::LineReader reader(source);
        request = corvane::ReadControlRequest(reader);
    } catch (const corvane::ControlError&) {
        // The server ends that connection; nothing else may escape.
        if (data[0] & 0x80) Check(!ReadInGoes(wire, chunk).has_value());
        return 0;
    }
    if (data[0] & 0x80) {
        const auto inGoes = ReadInGoes(wire, chunk);
        Check(inGoes.has_value() && inGoes->command == request.command && inGoes->list == request.list);
    }

    const std::size_t kept = corvane::ListLinesKept(request.command);
    Check(request.list.size() <= kept);
    for (const auto& line : request.list) {
        Check(line.size() <= corvane::control::kMaxLineBytes);
        Check(line.find('\n') == std::string::npos);
    }

    const std::string_view word = corvane::CommandWord(request.command);
    if (word.empty()) return 0;
    std::string again = corvane::control::EncodeLine(word);
    if (kept > 0) {
        bool encodable = true;
        for (const auto& line : request.list) encodable = encodable && line.size() < corvane::control::kMaxLineBytes;
        if (!encodable) return 0;
        again += corvane::control::EncodeCountedList(request.list);
    }
    corvane::control::MemorySource source(again, chunk);
    corvane::control::LineReader reader(source);
    const ControlRequest reread = corvane::ReadControlRequest(reader);
    Check(reread.command == request.command);
    Check(reread.list == request.list);
    return 0;
}
