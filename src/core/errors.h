#pragma once
// The error types both programs raise. Each carries the user-facing text as its what().
#include <exception>
#include <stdexcept>
#include <string>

namespace corvane {

class CorvaneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "'%s' is not a valid integer value" and the boolean reading rule's rejection.
class ConvertError : public CorvaneError {
public:
    using CorvaneError::CorvaneError;
};

// "List index out of bounds (%d)".
class ListIndexError : public CorvaneError {
public:
    explicit ListIndexError(long long index);
};

// A hive that cannot be opened, read or written, or a value of the wrong type.
class RegistryError : public CorvaneError {
public:
    using CorvaneError::CorvaneError;
};

// Control protocol failures, told apart by type so the desktop program can react to each.
class ControlError : public CorvaneError {
public:
    using CorvaneError::CorvaneError;
};
class ControlConnectError : public ControlError {   // refused, unreachable, connect timed out
public:
    using ControlError::ControlError;
};
// Nothing was sent: the socket that took the connection belongs to neither root, the service's
// user nor this user (another program holds the port while the service is down), or its owner
// could not be told.
class ControlListenerError : public ControlConnectError {
public:
    using ControlConnectError::ControlConnectError;
};
class ControlClosedError : public ControlError {    // the peer closed before the reply was whole
public:
    using ControlError::ControlError;
};
class ControlMalformedError : public ControlError {  // a line over the limit, a bad count
public:
    using ControlError::ControlError;
};
class ControlTimeoutError : public ControlError {
public:
    using ControlError::ControlError;
};
class ControlSaveError : public ControlError {      // the service reports why a save failed
public:
    using ControlError::ControlError;
};

// The mail component refused an operation (not a failed send: that is a result of 0).
class MailError : public CorvaneError {
public:
    using CorvaneError::CorvaneError;
};

// The text of a caught error: what() of a standard exception, else "Unknown error".
std::string ErrorMessage(std::exception_ptr error);

}  // namespace corvane
