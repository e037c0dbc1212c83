#pragma once
// How corvanectl ends: one exit code per kind of failure, listed in its manual page.
#include <array>
#include <string>

namespace corvanectl {

enum ExitCode {
    kSuccess = 0,
    kFailed = 1,          // a test message not sent, a save refused, the history unreadable, ...
    kBadUsage = 2,
    kUnreachable = 3,     // nothing answers on the control port
    kNotAllowed = 4,      // the service does not serve this user
    kUnknownSetting = 5,
    kBadValue = 6,
    kNotSupported = 7,    // the service is older than the command
};

// The one table of exit codes: corvanectl --help prints it, corvanectl(1) lists it.
struct ExitCodeMeaning {
    ExitCode code;
    const char* meaning;
};
inline constexpr std::array kExitCodes{
    ExitCodeMeaning{kSuccess, "success"},
    ExitCodeMeaning{kFailed, "failure (a test not sent, a check whose lookup failed, the history unreadable)"},
    ExitCodeMeaning{kBadUsage, "bad usage"},
    ExitCodeMeaning{kUnreachable, "service not reachable"},
    ExitCodeMeaning{kNotAllowed, "not allowed"},
    ExitCodeMeaning{kUnknownSetting, "unknown setting"},
    ExitCodeMeaning{kBadValue, "bad value (refused here or by the service)"},
    ExitCodeMeaning{kNotSupported, "not supported by this service"},
};

// Ends the command with its exit code and a message for standard error.
struct Failure {
    ExitCode code;
    std::string message;
};

}  // namespace corvanectl
