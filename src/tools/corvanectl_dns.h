#pragma once
// corvanectl dns: the DNS names the service keeps pointing at the address.
#include <string>
#include <vector>

#include "tools/corvanectl_service.h"

namespace corvanectl {

// list | add NAME PROTOCOL HOSTNAME [SETTING=VALUE]... | set NAME SETTING=VALUE|SECRET... |
// remove NAME | update NAME
int Dns(Service& service, const std::vector<std::string>& args);

}  // namespace corvanectl
