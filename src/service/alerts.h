#pragma once
// The email and text-message alerts sent on an address change. Errors (conversion, list
// index, mail component) propagate and end the check; a failed send does not raise: it is
// reported as a warning in the event log and the check goes on.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "common/regional_settings.h"
#include "service/service_context.h"

namespace corvane {

// REG_DWORD in SOFTWARE\Corvane: 1 lets the alerts log in over a connection without
// encryption (a server on a trusted network); anything else, or no value, refuses that.
inline constexpr std::string_view kSMTPAllowPlainLoginValue = "SMTPAllowPlainLogin";
bool PlainLoginAllowed(const Hive& hive);

void SendEmailAlert(ServiceContext& context);
void SendSMSTextAlert(ServiceContext& context);

// The email alert's body at the moment now: the date line (time always present), 35 "=",
// and the three facts, CR LF between the lines and none after the last. While the IPv6
// address is watched, a "Public IPv6 Address: " line follows the public address.
std::string EmailAlertBody(const RegionalSettings& regional, const std::tm& now,
                           const std::string& computerName, const std::string& publicIPAddress,
                           const std::string& localIPAddress,
                           const std::optional<std::string>& publicIPv6Address = std::nullopt);

}  // namespace corvane
