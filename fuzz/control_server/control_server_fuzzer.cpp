// Feeds arbitrary bytes to the server's reading of a request, as if a client had sent them,
// split into reads of a size taken from the input, then to what the service does with a save's
// list short of the registry: the "Name=value" lines and their escapes, the checks of each
// value, and the answer.
//
// Invariants: only ControlError subtypes escape; a request read whole re-encodes to bytes that
// read back to the same request; no line kept is longer than the limit or holds an LF; a
// save's list keeps at most the lines that are ever used; a request read in many goes
// (a source that runs dry before every read, as a non-blocking socket does) comes out the same
// as one read in one go. A save's list is taken or refused with a CorvaneError, never anything
// else; values taken travel back whole in a request; any text sent back by name reads back as
// the start of that text; the answer is two lines that read back as sent, a refusal never "OK".
// A DNS entry request's values read back the same, and a server in it shown in a form and typed
// back is the server stored.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/settings_table.h"
#include "core/text_rules.h"
#include "protocol/control_framing.h"
#include "protocol/dns_entry_fields.h"
#include "protocol/dns_entry_list.h"
#include "protocol/named_values.h"
#include "providers/dns_provider.h"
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

// The answer of a save, through the wire and back.
void CheckAnswer(std::optional<std::string_view> error) {
    const corvane::StringList answer = corvane::SaveAnswer(error);
    Check(answer.size() == 2 && answer[0] == "1");
    Check(error.has_value() != (answer[1] == corvane::kSavedAnswer));
    const std::string wire = corvane::control::EncodeCountedList(answer);
    corvane::control::MemorySource source(wire);
    corvane::control::LineReader reader(source);
    Check(reader.ReadCountedList() == answer);
}

// What the service does with a SaveNamedSettings list, short of writing the registry.
void SaveNamed(const corvane::StringList& list) {
    corvane::NamedValues values;
    try {
        values = corvane::ReadNamedValueList(list);
        for (const auto& [name, value] : values) corvane::NamedSettingToSave(name, value);
    } catch (const corvane::CorvaneError& e) {
        CheckAnswer(std::string_view(e.what()));
        return;
    }
    CheckAnswer(std::nullopt);
    Check(corvane::ReadNamedValueList(corvane::NamedValueRequest(values)) == values);
}

// What the service does with a SaveSettings list, short of writing the registry.
void SaveByLine(const corvane::StringList& list) {
    corvane::TServiceSettings settings = corvane::InitialServiceSettings();
    try {
        corvane::ReadList(list, corvane::SettingsList::SaveSettings, settings);
    } catch (const corvane::CorvaneError& e) {
        CheckAnswer(std::string_view(e.what()));
        return;
    }
    CheckAnswer(std::nullopt);
}

// A SaveDnsEntry list, as far as it is read without the registry.
void SaveDns(const corvane::StringList& list) {
    corvane::NamedValues values;
    try {
        values = corvane::ReadNamedValueList(list);
    } catch (const corvane::CorvaneError& e) {
        CheckAnswer(std::string_view(e.what()));
        return;
    }
    Check(corvane::ReadNamedValueList(corvane::NamedValueRequest(values)) == values);
    for (const auto& entry : corvane::dns::SplitDnsEntries(values)) {
        (void)entry.Result();
        (void)entry.Addresses();
        (void)entry.HasSecret(corvane::dns::value::kToken);
    }
    for (const auto& [name, value] : values) {
        if (!corvane::EqualsIgnoringCase(name, corvane::dns::value::kServer)) continue;
        for (const corvane::dns::DnsProvider* protocol : corvane::dns::DnsProviders::All()) {
            const auto again = [protocol](const std::string& stored) {
                return corvane::dns::ServerFromForm(*protocol, corvane::dns::ServerForForm(*protocol, stored));
            };
            const std::string typed = corvane::dns::ServerFromForm(*protocol, value);
            Check(again(typed) == typed);
            if (value == corvane::TrimBlanks(value) && value.find("://") != std::string::npos) Check(again(value) == value);
        }
    }
}

// Any text, as a GetNamedSettings reply carries it: cut if it must be, never inside an escape.
void SendByName(const std::string& text) {
    const corvane::StringList reply = corvane::NamedValueList({{"WebhookBody", text}});
    Check(reply.size() == 2 && reply[1].size() <= corvane::kMaxNamedValueLine);
    Check(reply[1].find_first_of("\r\n") == std::string::npos);
    const corvane::NamedValues back = corvane::ReadNamedValueList(reply);
    Check(back.size() == 1 && text.compare(0, back[0].second.size(), back[0].second) == 0);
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
    switch (request.command) {
        case ControlCommand::SaveNamedSettings: SaveNamed(request.list); break;
        case ControlCommand::SaveDnsEntry: SaveDns(request.list); break;
        case ControlCommand::SaveSettings:
        case ControlCommand::SaveSettingsChecked: SaveByLine(request.list); break;
        default: break;
    }
    if (!request.list.empty()) SendByName(request.list.back() + std::string(wire.substr(0, 64)));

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
