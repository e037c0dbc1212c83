/*
 * Turns typed requests and results into length-prefixed frames on a stream socket and back. On the
 * way out, Encode lists a struct's values as text fields, Frame packs them and WriteMessage sends
 * the bytes. On the way in, ReadMessage collects one frame, Unframe splits it, and a Decode
 * function checks kind and field count before converting. Encode and its Decode partner agree by
 * field position alone, so a field added or moved in one must change in the other too.
 */
#include "helper/helper_messages.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>


namespace corvane::helper {

namespace {

// Writes the highest byte first: 300 becomes 00 00 01 2C. Only the low 32 bits are kept, which
// loses nothing in a finished frame because Frame refuses a body over kMaxMessageBytes.
void PutLength(std::string& out, std::size_t n) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((n >> shift) & 0xFFu));
}

// The caller must have made sure that four bytes are there; nothing is checked here.
std::uint32_t GetLength(std::string_view bytes) {
    std::uint32_t n = 0;
    // Without the unsigned cast a byte from 0x80 up could be sign-extended and set the higher bits
    // of the length.
    for (int i = 0; i < 4; ++i) n = (n << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    return n;
}

std::string Switch(bool on) { return on ? "1" : "0"; }

bool SwitchOf(const std::string& text) {
    if (text != "0" && text != "1") throw MessageError("A switch field holds \"" + text + "\".");
    return text == "1";
}

long NumberOf(const std::string& text) {
    // std::stol alone would accept a sign, leading blanks or trailing text. Ten digits at most
    // also keep the value within a 64-bit long, so stol cannot throw its own out_of_range.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        throw MessageError("A number field holds \"" + text + "\".");
    return std::stol(text);
}

// Checks the kind before the count, so a wrong message is reported as such and not as a bad field
// list. The result refers into the message, which must outlive it.
const std::vector<std::string>& FieldsOf(const Message& message, MessageKind kind, std::size_t count) {
    if (message.kind != kind)
        throw MessageError("A " + std::string(KindName(kind)) + " message was expected, not " +
                           std::string(KindName(message.kind)) + ".");
    if (message.fields.size() != count)
        throw MessageError("A " + std::string(KindName(kind)) + " message has " +
                           std::to_string(message.fields.size()) + " fields.");
    return message.fields;
}

// Indexes 0 to 11 of a SendMail message; the last holds the recipient count, and the name and
// address pairs start at 12.
constexpr std::size_t kMailFixedFields = 12;

}  // namespace

bool TestProbesEnabled() {
    const char* value = std::getenv(kTestProbesVariable);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

std::string_view KindName(MessageKind kind) {
    switch (kind) {
    case MessageKind::SendMail: return "mail send";
    case MessageKind::MailSent: return "mail result";
    case MessageKind::Probe: return "sandbox probe";
    case MessageKind::ProbeResult: return "probe result";
    case MessageKind::Failed: return "failure";
    }
    // Reached by a value outside the enumeration, such as the 0 of a default-constructed Message.
    return "unknown message";
}

// The body is built first because its size goes in front. Failed{"no"} gives a body of 1 + 1 + 4 +
// 2 = 8 bytes, so the frame is 12 bytes long and starts with the length 8.
std::string Frame(const Message& message) {
    std::string body;
    body.push_back(static_cast<char>(kMessageVersion));
    body.push_back(static_cast<char>(message.kind));
    for (const auto& field : message.fields) {
        PutLength(body, field.size());
        body += field;
    }
    if (body.size() > kMaxMessageBytes) throw MessageError("A helper message is too long.");
    std::string frame;
    PutLength(frame, body.size());
    return frame + body;
}

Message Unframe(std::string_view body) {
    if (body.size() < 2) throw MessageError("A helper message is too short.");
    if (static_cast<std::uint8_t>(body[0]) != kMessageVersion)
        throw MessageError("A helper message of version " + std::to_string(static_cast<unsigned char>(body[0])) +
                           " is not understood.");
    const auto kind = static_cast<std::uint8_t>(body[1]);
    // These bounds are the first and last MessageKind; a new kind is refused here until they are
    // widened.
    if (kind < 1 || kind > 5) throw MessageError("A helper message of kind " + std::to_string(kind) + " is unknown.");
    Message message{static_cast<MessageKind>(kind), {}};
    std::size_t at = 2;
    // The position never passes the end of the body, so the subtractions below cannot wrap. For
    // the 8-byte body of Failed{"no"} it goes from 2 to 6 after the length and to 8 after the
    // field. A body of just two bytes has no fields.
    while (at < body.size()) {
        if (body.size() - at < 4) throw MessageError("A helper message ends inside a field length.");
        const std::uint32_t n = GetLength(body.substr(at));
        at += 4;
        if (body.size() - at < n) throw MessageError("A helper message ends inside a field.");
        message.fields.emplace_back(body.substr(at, n));
        at += n;
    }
    return message;
}

Message Encode(const SendMail& r) {
    Message m{MessageKind::SendMail,
              {Switch(r.ssl), r.host, std::to_string(r.port), r.username, r.password, Switch(r.allowPlainLogin),
               std::to_string(r.connectTimeout.count()), std::to_string(r.sessionTimeout.count()), r.subject,
               r.body, r.from, std::to_string(r.recipients.size())}};
    for (const auto& [name, address] : r.recipients) {
        m.fields.push_back(name);
        m.fields.push_back(address);
    }
    return m;
}

Message Encode(const MailSent& r) { return {MessageKind::MailSent, {Switch(r.sent), r.log, r.failure}}; }
Message Encode(const Probe& r) { return {MessageKind::Probe, {r.action, r.path}}; }
Message Encode(const ProbeResult& r) { return {MessageKind::ProbeResult, {Switch(r.refused), r.detail}}; }
Message Encode(const Failed& r) { return {MessageKind::Failed, {r.message}}; }

SendMail DecodeSendMail(const Message& m) {
    // The count can be read only once field 11 is known to exist. Two recipients need 12 + 2 * 2 =
    // 16 fields; a count of 3 with those 16 is refused. The other branch is taken for a wrong kind
    // or too few fields, and there FieldsOf throws.
    if (m.kind == MessageKind::SendMail && m.fields.size() >= kMailFixedFields) {
        const std::size_t count = static_cast<std::size_t>(NumberOf(m.fields[11]));
        FieldsOf(m, MessageKind::SendMail, kMailFixedFields + 2 * count);
    } else {
        FieldsOf(m, MessageKind::SendMail, kMailFixedFields);
    }
    const auto& f = m.fields;
    SendMail r;
    r.ssl = SwitchOf(f[0]);
    r.host = f[1];
    r.port = static_cast<int>(NumberOf(f[2]));
    r.username = f[3];
    r.password = f[4];
    r.allowPlainLogin = SwitchOf(f[5]);
    r.connectTimeout = std::chrono::milliseconds(NumberOf(f[6]));
    r.sessionTimeout = std::chrono::milliseconds(NumberOf(f[7]));
    r.subject = f[8];
    r.body = f[9];
    r.from = f[10];
    // The exact count checked above leaves whole pairs after the fixed fields, so i + 1 stays in
    // range.
    for (std::size_t i = kMailFixedFields; i < f.size(); i += 2) r.recipients.emplace_back(f[i], f[i + 1]);
    return r;
}

MailSent DecodeMailSent(const Message& m) {
    const auto& f = FieldsOf(m, MessageKind::MailSent, 3);
    return {SwitchOf(f[0]), f[1], f[2]};
}

Probe DecodeProbe(const Message& m) {
    const auto& f = FieldsOf(m, MessageKind::Probe, 2);
    return {f[0], f[1]};
}

ProbeResult DecodeProbeResult(const Message& m) {
    const auto& f = FieldsOf(m, MessageKind::ProbeResult, 2);
    return {SwitchOf(f[0]), f[1]};
}

Failed DecodeFailed(const Message& m) { return {FieldsOf(m, MessageKind::Failed, 1)[0]}; }

namespace {

// Fills the buffer; false when the peer closed before the first byte.
bool ReadAll(int fd, char* data, std::size_t size, const std::function<void()>& beforeRead) {
    std::size_t got = 0;
    while (got < size) {
        // Runs again after a short or interrupted read too, so one message can call it many times.
        if (beforeRead) beforeRead();
        const ssize_t n = ::read(fd, data + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw MessageError(std::string("The helper socket cannot be read: ") + std::strerror(errno));
        if (n == 0) {
            if (got == 0) return false;
            throw MessageError("The helper socket closed inside a message.");
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool ReadMessage(int fd, Message& message, const std::function<void()>& beforeRead) {
    char length[4];
    if (!ReadAll(fd, length, sizeof length, beforeRead)) return false;
    const std::uint32_t n = GetLength(std::string_view(length, 4));
    // Checked before the buffer is allocated, so the peer's length cannot ask for up to 4 GiB.
    if (n > kMaxMessageBytes) throw MessageError("A helper message is too long.");
    std::string body(n, '\0');
    // A close right after the length is not a clean end, so ReadAll's false becomes an error here.
    // A length of 0 skips the read and is refused by Unframe as too short.
    if (n > 0 && !ReadAll(fd, body.data(), n, beforeRead)) throw MessageError("The helper socket closed inside a message.");
    message = Unframe(body);
    return true;
}

void WriteMessage(int fd, const Message& message) {
    const std::string frame = Frame(message);
    std::size_t sent = 0;
    while (sent < frame.size()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE. A stream
        // socket may take only part of the frame, hence the loop.
        const ssize_t n = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw MessageError(std::string("The helper socket cannot be written: ") + std::strerror(errno));
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace corvane::helper
