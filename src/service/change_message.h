#pragma once
// What one alert tells, from the record: every channel and every test of the service starts here.
#include <string>

#include "alerts/message_channel.h"
#include "service/service_context.h"

namespace corvane {

// A change's message as the record has it now: the computer name and the local address, and
// the given address with the one it replaced; withIPv6 adds the watched IPv6 address.
ChannelMessage ChangeMessage(ServiceContext& context, const std::string& address, const std::string& previous,
                             bool withIPv6);

}  // namespace corvane
