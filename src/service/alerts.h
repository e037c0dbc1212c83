#pragma once
// The email and text-message alerts sent on an address change. Errors (conversion, list
// index, mail component) propagate and end the check; a failed send does not raise: it is
// reported as a warning in the event log and the check goes on.
#include "service/service_context.h"

namespace corvane {

void SendEmailAlert(ServiceContext& context);
void SendSMSTextAlert(ServiceContext& context);

}  // namespace corvane
