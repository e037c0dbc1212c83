#include "service/exchange_replies.h"

#include "core/service_name.h"
#include "platform/event_log.h"

namespace corvane {

HttpLimits ServiceHttpLimits(ServiceContext& context) {
    HttpLimits limits;
    limits.stop = context.stopping.get_token();
    return limits;
}

void WarnInEventLog(const std::string& text) { WriteEventLog(kServiceName, EventType::Warning, text); }

StringList TestReply(const std::string& failure, const std::string& log) {
    StringList lines{"", failure.empty() ? "OK" : failure};
    for (const auto& line : Split('\n', log))
        if (!line.empty()) lines.push_back(line);
    lines[0] = std::to_string(lines.size() - 1);
    return lines;
}

}  // namespace corvane
