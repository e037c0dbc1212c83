#pragma once
// The email and text-message alerts sent on an address change. Errors (conversion, list
// index, mail component) propagate and end the check; a failed send does not raise: it is
// reported as a warning in the event log and the check goes on.
#include <string_view>

#include "service/service_context.h"

namespace corvane {

// SMTPAllowPlainLogin (settings_table.h) is 1.
bool PlainLoginAllowed(const Hive& hive);

// Both answer whether the mail went out.
bool SendEmailAlert(ServiceContext& context);
bool SendSMSTextAlert(ServiceContext& context);

}  // namespace corvane
