#include "service/history_log.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "core/file_descriptor.h"
#include "core/program_paths.h"
#include "platform/peer_credentials.h"

namespace corvane {

namespace {

// How long an append waits for a reader or a clear to let go of the file before the line
// is given up.
constexpr auto kLockPatience = std::chrono::seconds(2);

bool LockWithPatience(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The history is private to the service and its administrators: mode 0640, and the group that
// may use the control port, where the service belongs to it (the package makes it a member).
constexpr mode_t kLogMode = 0640;

void MakePrivate(int fd, const struct stat& info) {
    if (info.st_uid != ::geteuid()) return;  // not ours to change (a copy left by root, say)
    if ((info.st_mode & 07777) != kLogMode) ::fchmod(fd, kLogMode);
    const std::string group(kAdminGroup);
    struct group entry {};
    struct group* found = nullptr;
    char buffer[4096];
    if (::getgrnam_r(group.c_str(), &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) return;
    if (info.st_gid != found->gr_gid && ::fchown(fd, static_cast<uid_t>(-1), found->gr_gid) != 0) {
        // Not a member: the file keeps the service's own group, still closed to others.
    }
}

// A line break from a lookup reply would split the record; readers join such pieces without
// the break, so it is left out here the same way.
std::string OneLine(const std::string& data) {
    std::string line;
    for (const char c : data)
        if (c != '\r' && c != '\n') line += c;
    return line;
}

}  // namespace

std::string HistoryLogLine(const std::string& data, const RegionalSettings& regional, const std::tm& when) {
    return regional.FormatLogDateTime(when) + "," + OneLine(data) + "\r\n";
}

bool LogEndsWithEntry(const std::filesystem::path& file, const std::string& data) {
    const std::string entry = "," + OneLine(data) + "\r\n";
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0) return false;
    const auto size = static_cast<std::size_t>(info.st_size);
    if (size < entry.size()) return false;
    std::string tail(entry.size(), '\0');
    if (::pread(fd.Get(), tail.data(), tail.size(), static_cast<off_t>(size - tail.size())) !=
        static_cast<ssize_t>(tail.size()))
        return false;
    return tail == entry;
}

bool AppendLogEntryTo(const std::filesystem::path& file, const std::string& data,
                      const RegionalSettings& regional, const std::tm& when) noexcept {
    try {
        const std::string line = HistoryLogLine(data, regional, when);
        // A clear that deletes the file between the open and the lock would swallow the line
        // in an unlinked file; then the file is opened again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kLogMode);
            if (fd < 0) return false;
            UniqueFd handle(fd);
            if (!LockWithPatience(fd)) return false;

            struct stat opened {};
            struct stat current {};
            if (::fstat(fd, &opened) != 0) return false;
            MakePrivate(fd, opened);
            if (::stat(file.c_str(), &current) != 0 || current.st_ino != opened.st_ino ||
                current.st_dev != opened.st_dev) {
                continue;
            }
            if (WriteAll(fd, line) != 0) {
                // A torn line would shift every field the reader sees; take it back.
                if (::ftruncate(fd, opened.st_size) != 0) {
                    // Nothing more can be done; the next line starts after the fragment.
                }
                return false;
            }
            return ::fdatasync(fd) == 0;
        }
        return false;
    } catch (...) {
        return false;
    }
}

void AppendLogEntry(const std::string& data, const RegionalSettings& regional) {
    try {
        AppendLogEntryTo(LogFilePath(), data, regional, LocalTimeNow());
    } catch (...) {
        // The log never stops a check.
    }
}

}  // namespace corvane
