#pragma once
// What a client tells a user when the service cannot be reached or closes without a reply:
// where to look, by the unit's name. The desktop program and corvanectl say it alike.
#include <string>

#include "platform/systemd_unit.h"

namespace corvane {

// "Is it running? See 'systemctl status CorvaneSvc'."
inline std::string RunningAdvice() { return std::string("Is it running? See 'systemctl status ") + kServiceName + "'."; }
// "its log says why ('journalctl -u CorvaneSvc')"
inline std::string ServiceLogAdvice() { return std::string("its log says why ('journalctl -u ") + kServiceName + "')"; }

}  // namespace corvane
