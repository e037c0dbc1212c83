// stun://host[:port]: a STUN Binding request (RFC 8489); the server tells the address and port
// the request came from. Retransmitted over UDP as the RFC says (RTO 500 ms, doubling, 7
// requests, then 16 RTO), cut short by the source's time-out.
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "sources/address_source.h"
#include "sources/stun_message.h"
#include "sources/udp_exchange.h"

namespace corvane {

namespace {

constexpr std::uint16_t kStunPort = 3478;
constexpr std::chrono::milliseconds kInitialRto{500};
constexpr int kRequestCount = 7;
// Counted in initial RTOs, not in the doubled one: the wait after the last request is 16 * 500 ms
// = 8 s.
constexpr int kLastWaitFactor = 16;

bool Serves(const SourceUrl&, AddressFamily) { return true; }

void Validate(const SourceUrl& url) {
    if (url.host.empty()) throw std::invalid_argument("address source " + url.scheme + ": no server named");
}

SourceResult Ask(const SourceUrl& url, AddressFamily family, const SourceEnvironment& environment) {
    const auto start = std::chrono::steady_clock::now();
    const Deadline deadline = start + environment.timeout;
    stun::TransactionId id;
    RandomBytes(id.data(), id.size());
    const std::string request = stun::BindingRequest(id);
    const SocketAddress server = ResolveHost(url.host, url.port.value_or(kStunPort), family).front();
    UniqueFd fd = ConnectedSocket(server, SOCK_DGRAM, deadline, environment.stop);
    std::string lastRefusal = "no response from " + server.Text();
    auto rto = kInitialRto;
    for (int sent = 0; sent < kRequestCount; ++sent) {
        ::send(fd.Get(), request.data(), request.size(), MSG_NOSIGNAL);
        const Deadline waitUntil =
            std::min(deadline, std::chrono::steady_clock::now() + (sent + 1 == kRequestCount ? kLastWaitFactor * kInitialRto : rto));
        // A datagram that is no answer does not trigger a new request; the loop goes on waiting
        // for what is left of this interval.
        while (WaitReadable(fd.Get(), waitUntil, environment.stop)) {
            char buffer[1500];
            const ssize_t got = ::recv(fd.Get(), buffer, sizeof buffer, 0);
            // The socket does not block, and poll may report data that is gone by the time of the
            // read.
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            // A hard ICMP error (port unreachable) ends the transaction.
            if (got < 0) return {.address = {}, .failure = "no response from " + server.Text() + ": " + std::strerror(errno)};
            stun::Reading r = stun::ReadResponse(std::string_view(buffer, static_cast<std::size_t>(got)), id);
            if (!r.address.empty()) return {.address = r.address, .failure = {}};
            lastRefusal = r.failure;
            if (r.failure.starts_with("the server answered error")) return {.address = {}, .failure = r.failure};
        }
        // WaitReadable returns false for an elapsed interval as well as for the deadline or a
        // stop, so the cases are told apart here before the next copy is sent.
        if (std::chrono::steady_clock::now() >= deadline || environment.stop.stop_requested()) break;
        rto *= 2;
    }
    return {.address = {}, .failure = lastRefusal};
}

const AddressSource kStun{
    .name = "stun",
    .summary = "a STUN server's Binding response, e.g. stun://stun.example.net:3478",
    .serves = &Serves,
    .validate = &Validate,
    .ask = &Ask,
};
// Stands below kStun because objects in one source file are initialised in order, and this one is
// built from it.
const AddressSources::Registration kRegistration{kStun};

}  // namespace

}  // namespace corvane
