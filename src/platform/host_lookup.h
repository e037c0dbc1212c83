#pragma once
// The computer name and the local IPv4 address.
#include <string>

namespace corvane {

std::string LookupComputerName();  // gethostname; "" on failure

// The machine's IPv4 address on its network: that of the interface carrying the default route,
// else the first of an interface that is up and not loopback, else the host name's resolution
// unless it is a loopback address, else "No. IP Address". Only the last step may ask a resolver.
std::string LookupLocalIPAddress();

struct HostStatus {
    std::string computerName;
    std::string localIPAddress;
};

// Both, as fresh as the two lookups above, for a server that answers status requests at a
// high rate: kept between calls and looked up again only once the kernel has announced a
// change of the host name or of an address or route (and the address at least once a second).
HostStatus LookupHostStatus();

}  // namespace corvane
