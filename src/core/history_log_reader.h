#pragma once
// The desktop side of the history log: reading its lines into rows, and clearing it.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/text_rules.h"

namespace corvane {

// Lines of a text; a line ends at CR LF, LF or CR. A line end at the very end adds no
// empty line.
StringList SplitLogLines(std::string_view text);

// The rows shown for these lines: each line split with Split(',') and cut to its first three
// fields. A line with fewer than three fields is a record split by a line break inside a field
// (a lookup reply with one, as older versions wrote it): it is joined with the short lines
// after it until the record has its three fields. A piece that cannot be made whole (the next
// line is a record of its own, or the text ends) is skipped; every record after it is shown.
std::vector<StringList> LogRowsFromText(std::string_view text);

// Reads the log at path while the service may append to it (waits briefly for the service's
// lock so that a line being written is seen whole or not at all). nullopt when there is no
// file or it cannot be read; the caller then keeps the rows it shows.
std::optional<std::string> ReadHistoryLogText(const std::filesystem::path& path);

// The whole history: the rotated copies beside the log (oldest first, gunzipped), then the log.
// A copy that cannot be read is left out; nullopt when neither the log nor any copy is there,
// or the log itself cannot be read.
std::optional<std::string> ReadWholeHistoryText(const std::filesystem::path& path);
// Its rows.
std::optional<std::vector<StringList>> ReadHistoryLog(const std::filesystem::path& path);

// The GetHistoryLog reply for the log at path and its rotated copies: the count of lines, then
// the lines; "0" alone when there is none. Throws CorvaneError when the log exists but cannot
// be read.
StringList HistoryLogReply(const std::filesystem::path& path);
// The rows of such a reply, as LogRowsFromText gives them.
std::vector<StringList> LogRowsFromReply(const StringList& reply);

// Empties the log, then deletes it and its rotated copies. Gives up silently at the first step
// that fails, including when the service holds its lock for an append in progress (then the
// copies stay too).
void DeleteLogFile(const std::filesystem::path& path);

}  // namespace corvane
