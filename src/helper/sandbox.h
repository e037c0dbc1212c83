#pragma once
// The helper's confinement, entered once before it reads its first request: no capabilities,
// no new privileges, reads of the CA bundle and the name-service files only (Landlock), no file
// writes and no exec (Landlock and a seccomp allow-list; any other system call ends the helper).
#include <filesystem>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_HELPER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_HELPER_SANITIZED 1
#endif
#endif

namespace corvane::helper {

// Built with the address sanitizer, whose reports need more of the system.
#ifdef CORVANE_HELPER_SANITIZED
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

struct SandboxReport {
    bool pathsConfined = false;  // false on a kernel without Landlock: writes and exec stay refused
};

// The files and folders the helper may read: the system CA bundle and CORVANE_CA_BUNDLE, the
// resolver's and NSS's files and modules.
std::vector<std::filesystem::path> ReadablePaths();

// Throws CorvaneError when a step fails; the helper must not go on without it.
SandboxReport EnterSandbox();

}  // namespace corvane::helper
