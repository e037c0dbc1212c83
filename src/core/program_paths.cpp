/*
 * Derives the program's folder, file name and log path from the /proc/self/exe link; if that
 * cannot be read they are empty, and the log falls back to a relative "corvane.log".
 */
#include "core/program_paths.h"

#include <system_error>

#include "core/environment.h"

namespace corvane {

std::filesystem::path ProgramPath() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return path;
}

std::filesystem::path ProgramDirectory() { return ProgramPath().parent_path(); }

std::string ExecutableFileName() { return ProgramPath().filename().string(); }

std::filesystem::path LogFilePath() { return env::HistoryLogFile().value_or(ProgramDirectory() / "corvane.log"); }

}  // namespace corvane
