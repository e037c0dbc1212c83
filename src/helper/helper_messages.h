#pragma once
// The messages between the service and its network helper, and their framing.
//
// The helper is a separate program the service starts over a socketpair (its descriptor 3). It
// does the exchanges with the outside, so that a hostile reply is parsed in a process that holds
// no hive, no machine key and only the secrets of the one request it carries. One request at a
// time: the service writes a request, the helper answers it with one result, then waits for the
// next or ends when the service closes its end.
//
// Framing. Every message is
//     length   4 bytes, big-endian: the number of bytes that follow (at most kMaxMessageBytes)
//     version  1 byte: kMessageVersion
//     kind     1 byte: a MessageKind
//     fields   each a 4-byte big-endian length and that many bytes, in the order given below;
//              numbers and switches are decimal text ("0"/"1" for a switch)
// A message of another version, an unknown kind, a short or surplus field list, or a length over
// the limit is malformed: the reader throws and the helper ends (the service reports it).
//
// Kinds and their fields:
//   1 SendMail (service -> helper): one message over SMTP.
//       ssl, host, port, username, password, allowPlainLogin, connectTimeoutMs, sessionTimeoutMs,
//       subject, body, from, recipientCount, then recipientCount times (name, address)
//   2 MailSent (helper -> service): what SendMail came to.
//       sent, log (the session's account, without secrets), failure (one line; "" when sent)
//   3 Probe (service -> helper, test builds of the exchange only): try something the sandbox
//       must refuse. Accepted only while CORVANE_HELPER_TEST_PROBES=1 is set for both sides.
//       action ("read", "create", "exec" a path; "abort", "hang", or "unlisted": a system call
//       outside the allow-list), path
//   4 ProbeResult (helper -> service): refused, detail (errno text, or what happened)
//   5 Failed (helper -> service): the request could not be carried out. message
//
// Version history:
//   1  SendMail, MailSent, Probe, ProbeResult, Failed.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors.h"

namespace corvane::helper {

inline constexpr std::uint8_t kMessageVersion = 1;
inline constexpr std::uint32_t kMaxMessageBytes = 4u << 20;
// The helper's end of the socketpair.
inline constexpr int kHelperSocket = 3;
inline constexpr const char* kTestProbesVariable = "CORVANE_HELPER_TEST_PROBES";

enum class MessageKind : std::uint8_t { SendMail = 1, MailSent = 2, Probe = 3, ProbeResult = 4, Failed = 5 };

// Whether the test-only requests are accepted here: CORVANE_HELPER_TEST_PROBES=1.
bool TestProbesEnabled();
// With them accepted, a mail to this SMTP server makes the helper abort, as a hostile reply that
// crashed it would.
inline constexpr std::string_view kAbortProbeHost = "abort.helper-probe.invalid";

// The name a kind has in the journal.
std::string_view KindName(MessageKind kind);

class MessageError : public CorvaneError {
public:
    using CorvaneError::CorvaneError;
};

struct SendMail {
    bool ssl = false;
    std::string host;
    int port = 25;
    std::string username, password;
    bool allowPlainLogin = false;
    std::chrono::milliseconds connectTimeout{15000};
    std::chrono::milliseconds sessionTimeout{20000};
    std::string subject, body, from;
    std::vector<std::pair<std::string, std::string>> recipients;  // (name, address)
};

struct MailSent {
    bool sent = false;
    std::string log, failure;
};

struct Probe {
    std::string action, path;
};

struct ProbeResult {
    bool refused = false;
    std::string detail;
};

struct Failed {
    std::string message;
};

// A message as its kind and fields, before and after the framing.
struct Message {
    MessageKind kind{};
    std::vector<std::string> fields;
};

std::string Frame(const Message& message);
// The message of a whole frame body (the bytes after the length); MessageError when malformed.
Message Unframe(std::string_view body);

Message Encode(const SendMail& request);
Message Encode(const MailSent& result);
Message Encode(const Probe& request);
Message Encode(const ProbeResult& result);
Message Encode(const Failed& result);

// Each throws MessageError for a message of another kind or a wrong field list.
SendMail DecodeSendMail(const Message& message);
MailSent DecodeMailSent(const Message& message);
Probe DecodeProbe(const Message& message);
ProbeResult DecodeProbeResult(const Message& message);
Failed DecodeFailed(const Message& message);

// Reads and writes of whole messages on a stream socket. ReadMessage answers false at a clean end
// before a message starts, and throws MessageError at an end within one; beforeRead, when given,
// is called before each read (the service waits there with its time-out).
bool ReadMessage(int fd, Message& message, const std::function<void()>& beforeRead = {});
void WriteMessage(int fd, const Message& message);

}  // namespace corvane::helper
