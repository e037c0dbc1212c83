#pragma once
// Protects secrets at rest: libsodium secretbox under a 32-byte machine key kept in a
// 0600 file beside the hive, created on first use.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvane {

std::filesystem::path MachineKeyPathFor(const std::filesystem::path& hiveFile);

// Removes the temporary files that a process killed while creating the key left beside it:
// keyFile + ".XXXXXX", a regular 0600 file of this user and at most a key's size. Files that a
// live process is still writing are kept, and so is whatever cannot be listed or removed.
// Returns how many were removed.
std::size_t RemoveLeftoverKeyFiles(const std::filesystem::path& keyFile);

class DataProtector {
public:
    explicit DataProtector(std::filesystem::path keyFile);

    std::string Protect(std::string_view plain);          // throws CorvaneError on key failure
    // The text, or the empty text when the blob cannot be opened (other key, corrupt data).
    std::string Unprotect(std::string_view blob) const;

private:
    std::filesystem::path keyFile_;
};

}  // namespace corvane
