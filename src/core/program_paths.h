#pragma once
// Where the running program lives; the history log sits beside it unless the environment
// names it (CORVANE_HISTORY_LOG, as the package's unit does).
#include <filesystem>
#include <string>

namespace corvane {

std::filesystem::path ProgramPath();        // full path of the running executable (/proc/self/exe)
std::filesystem::path ProgramDirectory();   // its folder
std::string ExecutableFileName();           // its file name, e.g. "CorvaneService"
std::filesystem::path LogFilePath();        // env::HistoryLogFile(), else ProgramDirectory() / "corvane.log"

}  // namespace corvane
