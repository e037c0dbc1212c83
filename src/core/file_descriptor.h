#pragma once
// The one owner of a file descriptor, and the one loop that writes a whole buffer to one.
#include <chrono>
#include <optional>
#include <string_view>

namespace corvane {

// An owned file or socket descriptor, closed on destruction.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    explicit operator bool() const { return Valid(); }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset(int fd = -1);

private:
    int fd_ = -1;
};

// Writes all of data to fd, going on after partial writes and EINTR. On a socket it never
// raises SIGPIPE. When the descriptor is not ready (full socket, non-blocking descriptor) it
// waits, at most timeout each time when one is given. Returns 0, or the errno of the failure
// (ETIMEDOUT when the time-out passed).
int WriteAll(int fd, std::string_view data, std::optional<std::chrono::milliseconds> timeout = std::nullopt);

}  // namespace corvane
