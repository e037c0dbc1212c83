#pragma once
// Ending running copies of a program, matched by their program file.
#include <filesystem>

namespace corvane {

// The program file a process runs, as the kernel names it (/proc/PID/exe); a file removed or
// replaced since the start is still named by its path. Empty when it cannot be read (a kernel
// thread, a vanished process, another user's process without the right to look).
std::filesystem::path ProcessProgramFile(const std::filesystem::path& procEntry);

// Sends SIGTERM to every process (other than this one, of any user it may signal) whose program
// file is programFile, compared by full path; copies elsewhere are left alone. The result is
// whether the last attempt succeeded; false when nothing matched or /proc cannot be read.
bool TerminateProcessesByName(const std::filesystem::path& programFile);

}  // namespace corvane
