#pragma once
// The gateway's own view of its external address: NAT-PMP (RFC 6886, libnatpmp) and UPnP IGD
// GetExternalIPAddress (libminiupnpc). LAN questions only; no outside service is involved.
#include <chrono>
#include <optional>
#include <stop_token>
#include <string>

namespace corvane {

struct RouterAnswer {
    std::string address;      // the external address the router reports, public or not
    bool noPublicAddress = false;  // the router answered that it has none (NAT-PMP result 3, empty IGD answer)
    std::string failure;      // why there is no address
    std::string protocol;     // "NAT-PMP" or "UPnP"
    bool Answered() const { return !address.empty() || noPublicAddress; }
};

// NAT-PMP to the default gateway, or to `gateway` (dotted IPv4) when given.
RouterAnswer AskNatPmp(const std::optional<std::string>& gateway, std::chrono::milliseconds timeout,
                       const std::stop_token& stop = {});

// UPnP IGD found by SSDP on the LAN, waiting `timeout` for devices to answer.
RouterAnswer AskUpnp(std::chrono::milliseconds timeout);

// NAT-PMP first, UPnP when NAT-PMP gets no answer at all.
RouterAnswer AskRouter(std::chrono::milliseconds timeout, const std::stop_token& stop = {});

}  // namespace corvane
