#pragma once
// corvanectl's push target and health check commands: the service keeps the URLs, which hold
// tokens, and shows each by its scheme and host only.
#include <string>
#include <vector>

#include "tools/corvanectl_service.h"

namespace corvanectl {

// notify list | add | remove N | test [N]
int Notify(Service& service, const std::vector<std::string>& args);
// health set | clear | test
int Health(Service& service, const std::vector<std::string>& args);

}  // namespace corvanectl
