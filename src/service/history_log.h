#pragma once
// The history log: one line per address change, appended beside the program.
#include <ctime>
#include <filesystem>
#include <string>

#include "core/regional_settings.h"

namespace corvane {

// "<date and time>,<data>" and CR LF; the CRs and LFs in data are left out, so a record is
// always one line.
std::string HistoryLogLine(const std::string& data, const RegionalSettings& regional, const std::tm& when);

// Whether the last line of the log holds data as a line for it would (the text after the date
// and its comma). An action repeated after a crash uses it not to write the same line twice: a
// change never has the address of the line before it. False when the file cannot be read.
bool LogEndsWithEntry(const std::filesystem::path& file, const std::string& data);

// Appends the line for data, stamped with the current local time, to LogFilePath().
// Never raises: a line that cannot be written is lost and the file keeps what it had.
void AppendLogEntry(const std::string& data, const RegionalSettings& regional);

// The same, to a given file and with a given time. Returns whether the line was written.
// While the file is open it holds flock(LOCK_EX), so a desktop that clears the log with
// LOCK_NB sees it busy. The file gets mode 0640 and the group corvane when the service is a
// member (else it keeps the service's group).
bool AppendLogEntryTo(const std::filesystem::path& file, const std::string& data,
                      const RegionalSettings& regional, const std::tm& when) noexcept;

}  // namespace corvane
