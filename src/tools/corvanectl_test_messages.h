#pragma once
// The test email, the test text message and the test push, composed as the desktop program
// composes its own, from the settings the service has saved and the status it reports.
#include "tools/corvanectl_service.h"

namespace corvanectl {

int TestEmail(Service& service);
int TestTextMessage(Service& service);
int TestPush(Service& service);

}  // namespace corvanectl
