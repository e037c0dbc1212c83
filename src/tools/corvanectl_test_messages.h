#pragma once
// The test email and the test text message, composed as the desktop program composes its
// own, from the settings the service has saved and the status it reports.
#include "tools/corvanectl_service.h"

namespace corvanectl {

int TestEmail(Service& service);
int TestTextMessage(Service& service);

}  // namespace corvanectl
