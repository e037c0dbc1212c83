// router://[gateway][?protocol=natpmp|upnp]: the external address the home router itself
// reports. Auto (no protocol): NAT-PMP to the default gateway, then UPnP IGD.
#include <stdexcept>

#include "sources/address_source.h"
#include "sources/router_query.h"

namespace corvane {

namespace {

bool Serves(const SourceUrl&, AddressFamily family) { return family == AddressFamily::IPv4; }

void Validate(const SourceUrl& url) {
    // An empty option is valid and leaves the choice of protocol to Ask. The comparison is exact,
    // so "UPNP" is refused.
    const std::string protocol = url.Option("protocol");
    if (!protocol.empty() && protocol != "natpmp" && protocol != "upnp")
        throw std::invalid_argument("address source router: the protocol must be natpmp or upnp");
}

SourceResult Ask(const SourceUrl& url, AddressFamily, const SourceEnvironment& environment) {
    const std::string protocol = url.Option("protocol");
    // The gateway reaches only AskNatPmp; with protocol=upnp the host of the URL has no effect, as
    // AskUpnp searches the LAN.
    const std::optional<std::string> gateway = url.host.empty() ? std::nullopt : std::optional(url.host);
    RouterAnswer answer = protocol == "upnp"     ? AskUpnp(environment.timeout)
                          : protocol == "natpmp" ? AskNatPmp(gateway, environment.timeout, environment.stop)
                          : gateway              ? AskNatPmp(gateway, environment.timeout, environment.stop)
                                                 : AskRouter(environment.timeout, environment.stop);
    return {.address = answer.address, .failure = answer.failure, .noPublicAddress = answer.noPublicAddress};
}

const AddressSource kRouter{
    .name = "router",
    .summary = "the home router's own external address by NAT-PMP or UPnP IGD: router://",
    .serves = &Serves,
    .validate = &Validate,
    .ask = &Ask,
};
// Must follow kRouter: objects at namespace scope in one file are initialised in the order of
// their definitions.
const AddressSources::Registration kRegistration{kRouter};

}  // namespace

}  // namespace corvane
