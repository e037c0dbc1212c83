#pragma once
// The email and text-message alerts sent on an address change. Errors (conversion, list
// index, mail component) propagate and end the check; a failed send does not raise: it is
// reported as a warning in the event log and the check goes on.
#include <string_view>

#include "service/service_context.h"

namespace corvane {

// REG_DWORD in SOFTWARE\Corvane: 1 lets the alerts log in over a connection without
// encryption (a server on a trusted network); anything else, or no value, refuses that.
inline constexpr std::string_view kSMTPAllowPlainLoginValue = "SMTPAllowPlainLogin";
bool PlainLoginAllowed(const Hive& hive);

// Both answer whether the mail went out.
bool SendEmailAlert(ServiceContext& context);
bool SendSMSTextAlert(ServiceContext& context);

}  // namespace corvane
