#pragma once
// The test email, the test text message and the test push, composed as the desktop program
// composes its own, from the settings the service has saved and the status it reports.
#include <string_view>

#include "tools/corvanectl_service.h"

namespace corvanectl {

// A test through the channel of that kind (alerts/alert_channel_kind.h), told as the kind says.
int TestChannel(Service& service, std::string_view kindName);
int TestEmail(Service& service);
int TestTextMessage(Service& service);
int TestPush(Service& service);

}  // namespace corvanectl
