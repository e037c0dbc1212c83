#pragma once
// Rewrites a text file with every occurrence of a text replaced, ignoring letter case.
#include <filesystem>
#include <string>
#include <string_view>

namespace corvane {

// Every occurrence of find (ASCII letters compared without regard to case) is replaced by
// replacement; an empty find changes nothing. The whole text is returned.
std::string ReplaceAllIgnoreCase(std::string_view text, std::string_view find, std::string_view replacement);

// Reads the whole file, replaces as above and writes the file anew under the same name
// (same inode, so its owner and mode stay). Throws CorvaneError with the system's reason when
// the file cannot be read or written.
void ReplaceInFile(const std::filesystem::path& fileName, std::string_view find, std::string_view replacement);

}  // namespace corvane
