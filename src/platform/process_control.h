#pragma once
// Ending running programs by their executable file name.
#include <filesystem>
#include <string>
#include <string_view>

namespace corvane {

// The name a process is matched by: the target of /proc/PID/exe, else argv[0] from
// /proc/PID/cmdline, else /proc/PID/comm. Empty for kernel threads and vanished processes.
std::string ProcessExecutableName(const std::filesystem::path& procEntry);

// Whether an executable name matches: with both sides upper-cased (a to z only), the text
// after the last "/", "\" or ":" or the whole name equals the wanted name.
bool ExecutableNameMatches(std::string_view executable, std::string_view wanted);

// Sends SIGTERM to every process (other than this one) whose executable name matches.
// The result is whether the last attempt succeeded; false when nothing matched or /proc
// cannot be read.
bool TerminateProcessesByName(std::string_view name);

}  // namespace corvane
