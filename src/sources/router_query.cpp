/*
 * Asks the home router for its external IPv4 address, by NAT-PMP or by UPnP. AskNatPmp drives
 * libnatpmp's non-blocking request in short waits, so it can end at its deadline or on a stop
 * request; AskUpnp makes blocking miniupnpc calls. Both report through RouterAnswer, where "no
 * public address" counts as an answer in its own right. AskRouter chains the two and splits the
 * time between them.
 */
#include "sources/router_query.h"

#include <arpa/inet.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>
// Debian builds libnatpmp with strnatpmperr; the header declares it only on request.
#define ENABLE_STRNATPMPERR
#include <natpmp.h>
#include <poll.h>

#include <algorithm>
#include <memory>

namespace corvane {

namespace {

// The longest single wait for the gateway, and so roughly the delay before a stop request is
// noticed.
constexpr std::chrono::milliseconds kStopSlice{100};

// Closes the library's handle on every return path. The flag is set only after initnatpmp
// succeeds, so a handle that was never opened is not closed.
struct NatPmpHandle {
    natpmp_t n{};
    bool open = false;
    ~NatPmpHandle() {
        if (open) closenatpmp(&n);
    }
};

std::string NatPmpError(int code) {
    const char* text = strnatpmperr(code);
    return std::string("NAT-PMP: ") + (text ? text : "error " + std::to_string(code));
}

}  // namespace

RouterAnswer AskNatPmp(const std::optional<std::string>& gateway, std::chrono::milliseconds timeout,
                       const std::stop_token& stop) {
    RouterAnswer answer;
    answer.protocol = "NAT-PMP";
    NatPmpHandle handle;
    in_addr_t forced = 0;
    if (gateway && ::inet_pton(AF_INET, gateway->c_str(), &forced) != 1) {
        answer.failure = "NAT-PMP: the gateway " + *gateway + " is not an IPv4 address";
        return answer;
    }
    // Without a gateway the second argument is 0, and the library looks up the default gateway
    // itself instead of using the address.
    int r = initnatpmp(&handle.n, gateway ? 1 : 0, forced);
    if (r < 0) {
        answer.failure = NatPmpError(r);
        return answer;
    }
    handle.open = true;
    r = sendpublicaddressrequest(&handle.n);
    if (r < 0) {
        answer.failure = NatPmpError(r);
        return answer;
    }
    // A limit of its own is needed because the library's schedule of repeated requests, with
    // growing pauses, can run far longer than the caller's timeout.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    natpmpresp_t response{};
    do {
        if (stop.stop_requested() || std::chrono::steady_clock::now() >= deadline) {
            answer.failure = "NAT-PMP: no answer from the gateway";
            return answer;
        }
        timeval tv{};
        getnatpmprequesttimeout(&handle.n, &tv);
        const auto retry = std::chrono::milliseconds(tv.tv_sec * 1000 + tv.tv_usec / 1000);
        // The wait is the smallest of the three times plus 1 ms: with 250 ms to the next retry and
        // 60 ms left it is 61 ms. The extra millisecond makes up for the fractions cut off and
        // keeps the loop from spinning when a value is 0.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{handle.n.s, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::max<long>(0, std::min({retry, left, kStopSlice}).count())) + 1);
        // Called even when the poll timed out, because this function also sends the request again
        // when a retry is due.
        r = readnatpmpresponseorretry(&handle.n, &response);
    } while (r == NATPMP_TRYAGAIN);
    if (r == NATPMP_ERR_NETWORKFAILURE) {
        // Makes Answered() true, so AskRouter stops here and does not try UPnP.
        answer.noPublicAddress = true;
        answer.failure = "the router has no public address (NAT-PMP result 3)";
        return answer;
    }
    if (r < 0) {
        answer.failure = NatPmpError(r);
        return answer;
    }
    // The union may be read as a public address only for this response type.
    if (response.type != NATPMP_RESPTYPE_PUBLICADDRESS) {
        answer.failure = "NAT-PMP: an answer of another kind";
        return answer;
    }
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &response.pnu.publicaddress.addr, text, sizeof text);
    answer.address = text;
    return answer;
}

// The timeout goes to the device search alone, and there is no stop token, so a stop request does
// not shorten the call.
RouterAnswer AskUpnp(std::chrono::milliseconds timeout) {
    RouterAnswer answer;
    answer.protocol = "UPnP";
    int error = 0;
    const std::unique_ptr<UPNPDev, decltype(&freeUPNPDevlist)> devices(
        upnpDiscover(static_cast<int>(timeout.count()), nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error),
        &freeUPNPDevlist);
    if (!devices) {
        answer.failure = "UPnP: no gateway answered the search";
        return answer;
    }
    UPNPUrls urls{};
    IGDdatas data{};
    char lan[64] = {};
    const int found = UPNP_GetValidIGD(devices.get(), &urls, &data, lan, sizeof lan);
    if (found == 0) {
        answer.failure = "UPnP: no Internet gateway device found";
        return answer;
    }
    // Created only after a result other than 0. It frees the strings inside urls; the struct
    // itself lives on the stack.
    const std::unique_ptr<UPNPUrls, decltype(&FreeUPNPUrls)> owned(&urls, &FreeUPNPUrls);
    if (found == 3) {
        answer.failure = "UPnP: the device found is no Internet gateway";
        return answer;
    }
    char external[40] = {};
    const int r = UPNP_GetExternalIPAddress(urls.controlURL, data.first.servicetype, external);
    if (r != UPNPCOMMAND_SUCCESS) {
        answer.failure = std::string("UPnP: GetExternalIPAddress failed: ") + strupnperror(r);
        return answer;
    }
    answer.address = external;
    // An IGD whose own external address is reserved or private answers it empty.
    if (answer.address.empty()) {
        answer.noPublicAddress = true;
        answer.failure = "the router has no public address (UPnP answered none)";
    }
    return answer;
}

RouterAnswer AskRouter(std::chrono::milliseconds timeout, const std::stop_token& stop) {
    RouterAnswer natpmp = AskNatPmp(std::nullopt, timeout / 2, stop);
    // A stop is checked between the two protocols because AskUpnp could not be interrupted. With a
    // timeout of 2000 ms each protocol gets 1000.
    if (natpmp.Answered() || stop.stop_requested()) return natpmp;
    RouterAnswer upnp = AskUpnp(timeout / 2);
    // Keeps both reasons, so the message shows why each protocol failed.
    if (!upnp.Answered()) upnp.failure = natpmp.failure + "; " + upnp.failure;
    return upnp;
}

}  // namespace corvane
