// dns://server[:port]/name?type=A|AAAA|TXT&class=IN|CH: a question whose answer is the asker's
// address, asked of the server directly (never through the system's resolver, which would
// answer with its own address). Over UDP, again over TCP when the reply is truncated.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "sources/address_source.h"
#include "sources/dns_message.h"
#include "sources/udp_exchange.h"

namespace corvane {

namespace {

constexpr std::uint16_t kDnsPort = 53;
// A question without a usable reply is sent again after this wait; with a timeout of 5000 ms that
// makes up to five sends.
constexpr std::chrono::milliseconds kResend{1000};

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The family only supplies the default type; a type in the URL wins. The id stays 0 here, and Ask
// fills it in.
whoami::Question QuestionOf(const SourceUrl& url, AddressFamily family) {
    whoami::Question q;
    q.name = url.path.empty() ? std::string() : url.path.substr(1);
    if (!q.name.empty() && q.name.back() == '.') q.name.pop_back();
    const std::string type = Upper(url.Option("type", family == AddressFamily::IPv6 ? "AAAA" : "A"));
    const std::string klass = Upper(url.Option("class", "IN"));
    if (type == "A") q.type = whoami::kTypeA;
    else if (type == "AAAA") q.type = whoami::kTypeAAAA;
    else if (type == "TXT") q.type = whoami::kTypeTXT;
    else throw std::invalid_argument("the type must be A, AAAA or TXT");
    if (klass == "IN") q.klass = whoami::kClassIN;
    else if (klass == "CH") q.klass = whoami::kClassCH;
    else throw std::invalid_argument("the class must be IN or CH");
    return q;
}

bool Serves(const SourceUrl& url, AddressFamily family) {
    const std::string type = Upper(url.Option("type"));
    if (type == "A") return family == AddressFamily::IPv4;
    if (type == "AAAA") return family == AddressFamily::IPv6;
    return true;  // TXT or none: the family follows the transport
}

void Validate(const SourceUrl& url) {
    if (url.host.empty()) throw std::invalid_argument("address source " + url.scheme + ": no server named");
    // Either family would do: it changes the default type, not the name, the class or the errors
    // thrown.
    const whoami::Question q = QuestionOf(url, AddressFamily::IPv4);
    if (q.name.empty()) throw std::invalid_argument("address source " + url.scheme + ": no name to ask for");
    // Run for its exceptions alone: a name that cannot be encoded makes the URL invalid.
    whoami::BuildQuery(q);
}

// Sends the same query, id included, so the reply is checked against the same q. What is thrown
// here passes through Ask and becomes the failure text in AskSource.
whoami::Reading AskOverTcp(const SocketAddress& server, const std::string& query, const whoami::Question& q,
                           Deadline deadline, const std::stop_token& stop) {
    UniqueFd fd = ConnectedSocket(server, SOCK_STREAM, deadline, stop);
    std::string framed;
    // Over TCP a message is preceded by its length in two bytes, high byte first: 40 bytes give 00
    // 28.
    framed += static_cast<char>(query.size() >> 8);
    framed += static_cast<char>(query.size() & 0xff);
    framed += query;
    if (WriteAll(fd.Get(), framed) != 0) throw std::runtime_error("cannot send the question over TCP");
    std::string reply;
    std::size_t wanted = 2;
    bool haveLength = false;
    while (reply.size() < wanted) {
        if (!WaitReadable(fd.Get(), deadline, stop)) throw std::runtime_error("time-out waiting for the TCP reply");
        char buffer[4096];
        // Asking for no more than is missing makes the first reads stop at exactly two bytes,
        // which the test for the length relies on. A prefix of 00 2D then raises wanted from 2 to
        // 47.
        const ssize_t got = ::recv(fd.Get(), buffer, std::min(sizeof buffer, wanted - reply.size()), 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) throw std::runtime_error("the server closed the TCP connection before its reply");
        reply.append(buffer, static_cast<std::size_t>(got));
        if (!haveLength && reply.size() == 2) {
            wanted = 2 + ((static_cast<unsigned char>(reply[0]) << 8) | static_cast<unsigned char>(reply[1]));
            haveLength = true;
        }
    }
    whoami::Reading r = whoami::ReadReply(std::string_view(reply).substr(2), q);
    if (r.truncated) r.failure = "reply truncated over TCP";
    // There is no further transport to retry over, so the caller sees a plain failure.
    r.truncated = false;
    return r;
}

SourceResult Ask(const SourceUrl& url, AddressFamily family, const SourceEnvironment& environment) {
    // One deadline spans the UDP exchange and the TCP retry, so TCP gets only the time UDP has
    // left.
    const Deadline deadline = std::chrono::steady_clock::now() + environment.timeout;
    whoami::Question q = QuestionOf(url, family);
    // Drawn once per ask and kept for resends, so a late reply to an earlier send still matches.
    RandomBytes(&q.id, sizeof q.id);
    const std::string query = whoami::BuildQuery(q);
    // Resolved for the asked family, so the question travels over it and the server sees an
    // address of that family.
    const SocketAddress server = ResolveHost(url.host, url.port.value_or(kDnsPort), family).front();
    UniqueFd fd = ConnectedSocket(server, SOCK_DGRAM, deadline, environment.stop);
    std::string lastRefusal = "no reply from " + server.Text();
    auto resendAt = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline && !environment.stop.stop_requested()) {
        if (std::chrono::steady_clock::now() >= resendAt) {
            ::send(fd.Get(), query.data(), query.size(), MSG_NOSIGNAL);
            resendAt = std::chrono::steady_clock::now() + kResend;
        }
        // Waits at most until the next resend; on a time-out the loop goes round to send again, or
        // ends at the deadline.
        if (!WaitReadable(fd.Get(), std::min(deadline, resendAt), environment.stop)) continue;
        char buffer[4096];
        const ssize_t got = ::recv(fd.Get(), buffer, sizeof buffer, 0);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return {.address = {}, .failure = "no reply from " + server.Text() + ": " + std::strerror(errno)};
        }
        whoami::Reading r = whoami::ReadReply(std::string_view(buffer, static_cast<std::size_t>(got)), q);
        if (r.truncated) r = AskOverTcp(server, query, q, deadline, environment.stop);
        if (!r.address.empty()) return {.address = r.address, .failure = {}};
        // A reply to someone else's question may be a forgery; the real one may still come.
        lastRefusal = r.failure;
        // Compared with ReadReply's own texts, so rewording either one there would turn a stray
        // reply into the end of the wait. Other refusals, such as NXDOMAIN, end it here.
        if (r.failure != "reply with another id" && r.failure != "reply to another question") break;
    }
    return {.address = {}, .failure = lastRefusal};
}

const AddressSource kDns{
    .name = "dns",
    .summary = "a DNS question answered with the asker's address, e.g. dns://resolver1.opendns.com/myip.opendns.com?type=A",
    .serves = &Serves,
    .validate = &Validate,
    .ask = &Ask,
};
// Constructing this object is what puts kDns in the registry; Serves, Validate and Ask are reached
// from outside through it alone.
const AddressSources::Registration kRegistration{kDns};

}  // namespace

}  // namespace corvane
