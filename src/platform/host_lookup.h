#pragma once
// The computer name and the local IPv4 address.
#include <string>

namespace corvane {

std::string LookupComputerName();     // gethostname; "" on failure
std::string LookupLocalIPAddress();   // first IPv4 address of that name; "No. IP Address" on failure

}  // namespace corvane
