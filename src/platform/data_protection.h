#pragma once
// Protects secrets at rest: libsodium secretbox under a 32-byte machine key kept in a
// 0600 file beside the hive, created on first use.
#include <filesystem>
#include <string>
#include <string_view>

namespace corvane {

std::filesystem::path MachineKeyPathFor(const std::filesystem::path& hiveFile);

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
