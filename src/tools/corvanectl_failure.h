#pragma once
// How corvanectl ends: one exit code per kind of failure, listed in its manual page.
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

// Ends the command with its exit code and a message for standard error.
struct Failure {
    ExitCode code;
    std::string message;
};

}  // namespace corvanectl
