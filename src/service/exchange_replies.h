#pragma once
// What the service's HTTP exchanges share: its stop request, the event log's warning and the
// reply of a test command.
#include <string>

#include "core/http_request.h"
#include "core/text_rules.h"
#include "service/service_context.h"

namespace corvane {

// The default limits, given up when the service stops.
HttpLimits ServiceHttpLimits(ServiceContext& context);

void WarnInEventLog(const std::string& text);

// Lines of a test's reply: line 1 "OK" or the failure, then the log.
StringList TestReply(const std::string& failure, const std::string& log);

}  // namespace corvane
