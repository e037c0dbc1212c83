#include "platform/event_log.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

#include "core/environment.h"
#include "core/file_descriptor.h"
#include "core/text_rules.h"

namespace corvane {

namespace {

std::mutex g_logMutex;
std::atomic<bool> g_echo{false};
// openlog keeps the pointer it is given, so the ident must outlive the call.
std::string g_ident;

}  // namespace

void SetEventLogEcho(bool toStderr) { g_echo = toStderr; }

void WriteEventLog(std::string_view source, EventType type, std::string_view text) {
    const char* typeName = type == EventType::Error ? "error" : type == EventType::Warning ? "warning" : "information";
    std::string line = std::string(source) + '\t' + typeName + '\t' + OneLine(text) + '\n';

    std::lock_guard lock(g_logMutex);
    g_ident.assign(source);
    openlog(g_ident.c_str(), LOG_PID, LOG_DAEMON);
    std::string message(text);
    syslog(type == EventType::Error ? LOG_ERR : type == EventType::Warning ? LOG_WARNING : LOG_INFO, "%s",
           message.c_str());
    closelog();

    // Writing the event log must never take the caller down, so file errors are dropped.
    if (auto file = env::EventLogFile()) {
        const UniqueFd fd(::open(file->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
        if (fd) (void)WriteAll(fd.Get(), line);
    }
    if (g_echo) (void)WriteAll(STDERR_FILENO, line);
}

}  // namespace corvane
