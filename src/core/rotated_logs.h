#pragma once
// The copies logrotate leaves beside a log: NAME.1, NAME.2.gz, ... (numbered, compressed or not).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// The rotated copies of log that exist, oldest first (the highest number first).
std::vector<std::filesystem::path> RotatedLogFiles(const std::filesystem::path& log);

// The whole text of one copy, gunzipped when its name ends in ".gz". nullopt when it cannot be
// read or is not a whole gzip stream.
std::optional<std::string> ReadRotatedLog(const std::filesystem::path& copy);

}  // namespace corvane
