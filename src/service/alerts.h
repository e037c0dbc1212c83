#pragma once
// The service's alert channels, in the order a change sends them: the email, the text message,
// the web hook and the push targets. Each reads its settings from the record and the hive when
// it sends. A sent or failed alert is counted in the metrics and told to the event log (a failed
// send as a warning); an error that stops an alert before it goes out (conversion, list index,
// mail component) is left in its result for the watch cycle, which reports it as a check's error.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "alerts/message_channel.h"
#include "service/change_message.h"
#include "service/service_context.h"

namespace corvane {

// SMTPAllowPlainLogin (settings_table.h) is 1.
bool PlainLoginAllowed(const Hive& hive);

// The settings as the service holds them: a row of the record from the record, any other from
// the hive (ReadSettingText). A name the table lacks is a logic_error.
SettingReader StoredSettings(ServiceContext& context);

using AlertChannels = std::vector<std::shared_ptr<MessageChannel>>;
AlertChannels ServiceAlertChannels(ServiceContext& context);

// One email or text alert of the record's facts, as a change sends it (nothing while switched
// off). Answer whether the mail went out; an error that stopped it is raised.
bool SendEmailAlert(ServiceContext& context);
bool SendSMSTextAlert(ServiceContext& context);

}  // namespace corvane
