/*
 * Carries out the service's control commands over TCP on the loopback address and turns the
 * replies into typed results or exceptions. Every request takes a fresh connection: Request
 * encodes it, Connect opens the socket and has CheckListener identify the other side, and only
 * then are bytes written. Query sends a bare command and reads a counted list, Exchange sends a
 * list as well, and Send waits for the close instead of a reply. The calls share nothing here but
 * options_. HistoryFromService and ClearHistoryThroughService turn a ControlError into a plain
 * "no" for callers with another way to go on.
 */
#include "protocol/control_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "core/environment.h"
#include "core/history_log_reader.h"
#include "platform/listener_owner.h"
#include "platform/peer_credentials.h"
#include "protocol/control_commands.h"
#include "protocol/control_framing.h"

namespace corvane {

namespace {

using control::SocketFd;

std::string Endpoint(std::uint16_t port) {
    return std::string(control::kLoopbackAddress) + ":" + std::to_string(port);
}

// Reads the flags first and changes one bit, so the socket's other flags survive.
void SetNonBlocking(int fd, bool on) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) < 0) {
        throw ControlConnectError(control::SystemMessage("Could not prepare the control connection", errno));
    }
}

// Upper limit for finding out who accepted the connection; it also applies when the caller set no
// timeout.
constexpr std::chrono::milliseconds kListenerWait{5000};

// Before a byte goes out: the connection must have been taken by root, the service's user or
// our own, never by whoever grabbed the port while the service was down.
void CheckListener(int fd, std::uint16_t port, std::optional<std::chrono::milliseconds> timeout) {
    // A timeout of 2000 ms gives 2000; 30000 ms or none gives 5000.
    const auto wait = timeout ? std::min(*timeout, kListenerWait) : kListenerWait;
    const ListenerOwner owner = ListenerUid(fd, wait);
    const std::string refused = "Nothing was sent to " + Endpoint(port) + ": ";
    switch (owner.kind) {
        case ListenerOwner::Kind::Known:
            // The only way to return normally. Every other outcome throws, so Request never
            // reaches its write.
            if (MayListenForService(owner.uid)) return;
            throw ControlListenerError(refused + "the program listening there runs as user " + AccountName(owner.uid) +
                                       " (" + std::to_string(owner.uid) + "), not as root or the service's user " +
                                       env::ServiceUser() +
                                       ". Another program may hold the port while CorvaneService is stopped.");
        case ListenerOwner::Kind::Closed:
            // As the service closes a user it does not serve; nothing went out to anyone.
            throw ControlClosedError("The connection to " + Endpoint(port) + " was closed before the request");
        // Leaves the switch for the throw below: an owner that cannot be identified is refused
        // just like a wrong one.
        case ListenerOwner::Kind::Unknown: break;
    }
    throw ControlListenerError(refused + "the owner of the program listening there could not be identified");
}

// Connects to 127.0.0.1:port, waiting at most timeout for the handshake when one is given.
SocketFd Connect(std::uint16_t port, std::optional<std::chrono::milliseconds> timeout) {
    // The descriptor is owned from here on, so each throw below closes the socket.
    SocketFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) throw ControlConnectError(control::SystemMessage("Could not create a socket", errno));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string what = "Could not connect to " + Endpoint(port);

    // Non-blocking connect and a poll, so a time-out (or none: -1) applies to the handshake.
    SetNonBlocking(fd.Get(), true);
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) < 0) {
        // EINPROGRESS is the normal answer of a non-blocking connect. After EINTR the kernel also
        // carries on with the handshake, so both wait in poll instead of calling connect again.
        if (errno != EINPROGRESS && errno != EINTR) throw ControlConnectError(control::SystemMessage(what, errno));
        pollfd p{fd.Get(), POLLOUT, 0};
        const int wait = timeout ? static_cast<int>(timeout->count()) : -1;
        int n;
        do {
            n = poll(&p, 1, wait);
        } while (n < 0 && errno == EINTR);
        // Zero can only come back when a timeout was given, since -1 waits without limit.
        if (n == 0) throw ControlTimeoutError(what + ": Connection timed out");
        int err = 0;
        socklen_t len = sizeof err;
        // Being writable means that the handshake is over, not that it worked. SO_ERROR tells
        // which: a port without a listener typically gives ECONNREFUSED here, and 0 means
        // connected.
        if (n < 0 || getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &err, &len) < 0) err = errno;
        if (err != 0) throw ControlConnectError(control::SystemMessage(what, err));
    }
    // Back to blocking mode before the listener check and before the caller gets the socket.
    SetNonBlocking(fd.Get(), false);
    CheckListener(fd.Get(), port, timeout);
    return fd;
}

// A save's answer: "1" and "OK", or "1" and the text of what stopped it.
void CheckSaveAnswer(const StringList& reply) {
    // The shape is tested before the text, so reply[1] is certain to exist. {"1", "OK"} passes;
    // any other second element becomes the message of a ControlSaveError.
    if (reply.size() != 2) throw ControlMalformedError("The service's answer to a save is not understood");
    if (reply[1] != kSavedAnswer) throw ControlSaveError(reply[1]);
}

}  // namespace

// The port is looked up each time default options are made, so a client made later can get another
// port than an earlier one.
ControlClientOptions::ControlClientOptions() : port(env::ControlPort()) {}

ControlClient::ControlClient(ControlClientOptions options) : options_(options) {}

StringList ControlClient::GetSettings() { return Query(ControlCommand::GetSettings); }
StringList ControlClient::UpdateStatus() { return Query(ControlCommand::UpdateStatus); }
StringList ControlClient::GetCellularProviders() { return Query(ControlCommand::GetCellularProviders); }
// The address is taken from index 1 of the reply, the place where the other answers carry their
// content too.
std::string ControlClient::GetPublicIPv6() { return ListAt(Query(ControlCommand::GetPublicIPv6), 1); }
// Uses Send, so returning normally does not confirm that the settings were accepted;
// SaveSettingsChecked reads an answer.
void ControlClient::SaveSettings(const StringList& list) { Send(ControlCommand::SaveSettings, list); }
CheckStatus ControlClient::CheckNow() { return ReadCheckStatusList(Query(ControlCommand::CheckNow)); }
CheckStatus ControlClient::GetLastCheck() { return ReadCheckStatusList(Query(ControlCommand::GetLastCheck)); }

StringList ControlClient::Query(ControlCommand command) { return Query(std::string(CommandWord(command))); }
void ControlClient::Send(ControlCommand command, const StringList& list) {
    Send(std::string(CommandWord(command)), list);
}

// A null list sends the command line alone, while an empty list still sends its encoded count; the
// two are different requests. The timeout is given separately to the connect, the listener check
// and the write, so with 3000 ms each of them has its own 3000 ms and the whole call can last
// longer.
SocketFd ControlClient::Request(const std::string& command, const StringList* list) {
    std::string request = control::EncodeLine(command);
    if (list) request += control::EncodeCountedList(*list);
    SocketFd fd = Connect(options_.port, options_.timeout);
    control::WriteAll(fd.Get(), request, options_.timeout);
    return fd;
}

// The socket must outlive the source and the reader, which work on its descriptor; it closes when
// the function returns.
StringList ControlClient::Query(const std::string& command) {
    SocketFd fd = Request(command, nullptr);
    control::SocketSource source(fd.Get(), options_.timeout);
    control::LineReader reader(source);
    return reader.ReadCountedList();
}

void ControlClient::Send(const std::string& command, const StringList& list) {
    SocketFd fd = Request(command, &list);
    // The service answers nothing and closes once the list is applied. Waiting for that close
    // keeps a following command from overtaking this one, and keeps the connection open while
    // the service checks who sent it.
    control::SocketSource source(fd.Get(), options_.timeout);
    char sink[256];
    try {
        // Whatever arrives is thrown away; the loop ends when Read reports the end of the stream.
        // Errors other than ControlClosedError go on to the caller.
        while (source.Read(sink, sizeof sink) > 0) {
        }
    } catch (const ControlClosedError&) {
        // A reset after the whole request went out is the service's close as well.
    }
}

// For commands that send a list and get one back. It returns the reply unjudged; callers pass it
// to CheckSaveAnswer or ReadTestOutcome.
StringList ControlClient::Exchange(ControlCommand command, const StringList& list) {
    SocketFd fd = Request(std::string(CommandWord(command)), &list);
    control::SocketSource source(fd.Get(), options_.timeout);
    control::LineReader reader(source);
    return reader.ReadCountedList();
}

std::vector<std::string> ControlClient::ListNotifyTargets() {
    StringList reply = Query(ControlCommand::ListNotifyTargets);
    // The first element is not a target and is skipped below, so it has to be there. A reply of
    // three elements gives two targets, and one of a single element gives an empty list.
    if (reply.empty()) throw ControlMalformedError("The service's list of push targets is not understood");
    return {reply.begin() + 1, reply.end()};
}

void ControlClient::AddNotifyTarget(const std::string& url) {
    // The request has the same form as the answers: "1" first, then the content.
    CheckSaveAnswer(Exchange(ControlCommand::AddNotifyTarget, {"1", url}));
}

void ControlClient::RemoveNotifyTarget(int number) {
    CheckSaveAnswer(Exchange(ControlCommand::RemoveNotifyTarget, {"1", std::to_string(number)}));
}

void ControlClient::SetHealthCheckURL(const std::string& url) {
    CheckSaveAnswer(Exchange(ControlCommand::SetHealthCheckURL, {"1", url}));
}

namespace {

// Example: {"1", "OK", "a", "b"} gives sent true and the lines "a" and "b". With another text in
// second place sent is false, that text becomes the failure, and the lines are still kept. A
// failed test is thus a result and not an exception.
ControlClient::TestOutcome ReadTestOutcome(const StringList& reply) {
    if (reply.size() < 2) throw ControlMalformedError("The service's answer to a test is not understood");
    ControlClient::TestOutcome outcome;
    outcome.sent = reply[1] == kSavedAnswer;
    if (!outcome.sent) outcome.failure = reply[1];
    outcome.lines.assign(reply.begin() + 2, reply.end());
    return outcome;
}

}  // namespace

ControlClient::TestOutcome ControlClient::TestNotifyTargets(std::optional<int> number) {
    // Without a number the second element is an empty string, so the list has two elements either
    // way.
    return ReadTestOutcome(
        Exchange(ControlCommand::TestNotifyTargets, {"1", number ? std::to_string(*number) : std::string()}));
}

ControlClient::TestOutcome ControlClient::TestHealthCheck() {
    return ReadTestOutcome(Query(ControlCommand::TestHealthCheck));
}

std::vector<StringList> ControlClient::GetHistoryLog() {
    return LogRowsFromReply(Query(ControlCommand::GetHistoryLog));
}

void ControlClient::ClearHistoryLog() {
    const StringList reply = Query(ControlCommand::ClearHistoryLog);
    // Unlike CheckSaveAnswer, this does not pass the service's own text on: anything but the plain
    // confirmation counts as an answer not understood.
    if (reply.size() != 2 || reply[1] != kSavedAnswer) {
        throw ControlMalformedError("The service's answer to clearing the history is not understood");
    }
}

// Query fits here because the command has no list to send, yet its answer is judged like that of a
// save.
void ControlClient::ReloadSettings() { CheckSaveAnswer(Query(ControlCommand::ReloadSettings)); }

// Nothing means the service gave no usable answer, for whatever ControlError; an empty vector
// means it answered with no rows. Callers must keep the two apart. Exceptions of other kinds pass
// through.
std::optional<std::vector<StringList>> HistoryFromService(ControlClient& client) {
    try {
        return client.GetHistoryLog();
    } catch (const ControlError&) {
        return std::nullopt;
    }
}

// False says only that no confirmation came. After a lost reply the service may have cleared the
// history all the same.
bool ClearHistoryThroughService(ControlClient& client) {
    try {
        client.ClearHistoryLog();
        return true;
    } catch (const ControlError&) {
        return false;
    }
}

NamedValues ControlClient::GetNamedSettings() {
    return ReadNamedValueList(Query(ControlCommand::GetNamedSettings));
}

void ControlClient::SaveNamedSettings(const NamedValues& values) { SaveNamed(ControlCommand::SaveNamedSettings, values); }

NamedValues ControlClient::GetAlertResults() { return ReadNamedValueList(Query(ControlCommand::GetAlertResults)); }

NamedValues ControlClient::GetDnsEntries() { return ReadNamedValueList(Query(ControlCommand::GetDnsEntries)); }

void ControlClient::SaveDnsEntry(const NamedValues& request) { SaveNamed(ControlCommand::SaveDnsEntry, request); }

// Shared by the saves of named values. NamedValueRequest puts them into list form, and a refusal
// by the service reaches the caller as ControlSaveError with its text.
void ControlClient::SaveNamed(ControlCommand command, const NamedValues& values) {
    const StringList list = NamedValueRequest(values);
    SocketFd fd = Request(std::string(CommandWord(command)), &list);
    control::SocketSource source(fd.Get(), options_.timeout);
    control::LineReader reader(source);
    CheckSaveAnswer(reader.ReadCountedList());
}

// Saves with a confirmation where the service can give one. Saved means it answered "OK";
// Unconfirmed means the list went out again through SaveSettings, which gets no answer. A refusal
// throws ControlSaveError and does not lead to a second attempt.
SaveOutcome ControlClient::SaveSettingsChecked(const StringList& list) {
    StringList reply;
    try {
        SocketFd fd = Request(std::string(CommandWord(ControlCommand::SaveSettingsChecked)), &list);
        control::SocketSource source(fd.Get(), options_.timeout);
        control::LineReader reader(source);
        // The count is read on its own, not with ReadCountedList, because it marks the border: a
        // close before it leads to the older command, a close after it is an error.
        const std::int32_t count = reader.ReadCount();
        // Past the count, a cut reply is a broken answer, not an older service.
        try {
            // A confirmed save has a count of 2, and the loop then collects "1" and "OK" for
            // CheckSaveAnswer.
            for (std::int32_t i = 0; i < count; ++i) reply.push_back(reader.ReadLine());
        } catch (const ControlClosedError& e) {
            // Changing the type keeps the outer handler from taking this for a missing command and
            // sending the settings a second time.
            throw ControlMalformedError(e.what());
        }
    } catch (const ControlClosedError&) {
        // Closed without a reply: a service from before the command.
        SaveSettings(list);
        return SaveOutcome::Unconfirmed;
    }
    // Stands outside the try block, so judging the answer cannot set off the fallback.
    CheckSaveAnswer(reply);
    return SaveOutcome::Saved;
}

}  // namespace corvane
