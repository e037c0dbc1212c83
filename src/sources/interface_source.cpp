// interface://[name]: the machine's own stable global IPv6 address on the interface of the
// default route (or the one named), for a home server that is reached directly by IPv6.
// Outside sources would see the temporary (privacy) address instead, which changes daily.
#include <net/if.h>

#include <stdexcept>

#include "sources/address_source.h"
#include "sources/interface_addresses.h"

namespace corvane {

namespace {

bool Serves(const SourceUrl&, AddressFamily family) { return family == AddressFamily::IPv6; }

void Validate(const SourceUrl& url) {
    if (url.host.size() >= IF_NAMESIZE) throw std::invalid_argument("address source interface: the name is too long");
}

SourceResult Ask(const SourceUrl& url, AddressFamily family, const SourceEnvironment&) {
    if (family != AddressFamily::IPv6) return {.address = {}, .failure = "it has no IPv4 answer"};
    const unsigned index = url.host.empty() ? DefaultIPv6Interface() : ::if_nametoindex(url.host.c_str());
    if (index == 0) {
        return {.address = {}, .failure = url.host.empty() ? "no IPv6 route to the Internet"
                                                           : "no interface named " + url.host};
    }
    std::string why;
    const auto address = StableAddress(GlobalIPv6Addresses(), index, &why);
    if (!address) return {.address = {}, .failure = why};
    return {.address = *address, .failure = {}};
}

const AddressSource kInterface{
    .name = "interface",
    .summary = "this machine's stable global IPv6 address on the default route's interface: interface://",
    .serves = &Serves,
    .validate = &Validate,
    .ask = &Ask,
};
const AddressSources::Registration kRegistration{kInterface};

}  // namespace

}  // namespace corvane
