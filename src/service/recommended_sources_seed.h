#pragma once
// The package's recommended address sources, written into a hive the service has just made.
// The list is the file beside the programs (recommended-sources, one source per line), which
// only the package installs: a build or a copy without it seeds nothing. A hive is new while
// SOFTWARE\Corvane holds no value at all (the package's carrier table, in a key of its own,
// may be there already); one that holds any is never touched.
#include <filesystem>

#include "platform/registry.h"

namespace corvane {

inline constexpr const char* kRecommendedSourcesFile = "recommended-sources";
inline constexpr std::uint32_t kRecommendedQuorum = 2;

// Into a new hive: PublicIPSources from the file, PublicIPQuorum 2 and strict replies; nothing
// when the file is missing or names no source. Returns whether it wrote. Throws what the hive
// throws.
bool SeedRecommendedSources(Hive& hive, const std::filesystem::path& file);

}  // namespace corvane
