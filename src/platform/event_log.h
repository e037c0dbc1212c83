#pragma once
// The event log stand-in: syslog with the source as ident, LOG_ERR, LOG_WARNING or LOG_INFO; also one
// line "SOURCE<TAB>TYPE<TAB>TEXT" appended to env::EventLogFile() when set, and echoed on
// stderr when echo is on (console mode).
#include <string_view>

namespace corvane {

enum class EventType { Error, Warning, Information };

void WriteEventLog(std::string_view source, EventType type, std::string_view text);
void SetEventLogEcho(bool toStderr);

}  // namespace corvane
