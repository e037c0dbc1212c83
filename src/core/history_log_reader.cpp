#include "core/history_log_reader.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "core/errors.h"
#include "core/file_descriptor.h"
#include "core/rotated_logs.h"

namespace corvane {
namespace {

// The service appends under flock(LOCK_EX) and holds it only for the few writes of one line.
// Wait up to about two seconds for it; read anyway after that rather than hang the window.
void WaitForSharedLock(int fd) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return;
        if (std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(10ms);
    }
}

}  // namespace

StringList SplitLogLines(std::string_view text) {
    StringList lines;
    std::size_t start = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(text.substr(start, pos - start));
            if (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
            start = pos + 1;
        }
        ++pos;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::vector<StringList> LogRowsFromText(std::string_view text) {
    std::vector<StringList> rows;
    std::string piece;  // the start of a split record, joined with its later lines
    bool inPiece = false;
    for (const std::string& line : SplitLogLines(text)) {
        StringList fields = Split(',', line);
        if (fields.size() < 3) {
            // The line break was inside a field, so the pieces join without it.
            piece = inPiece ? piece + line : line;
            inPiece = true;
            fields = Split(',', piece);
            if (fields.size() < 3) continue;
        }
        inPiece = false;
        fields.resize(3);
        rows.push_back(std::move(fields));
    }
    return rows;
}

std::optional<std::string> ReadHistoryLogText(const std::filesystem::path& path) {
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.Valid()) return std::nullopt;
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    WaitForSharedLock(file.Get());
    std::string content;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(file.Get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    return content;
}

std::optional<std::string> ReadWholeHistoryText(const std::filesystem::path& path) {
    std::optional<std::string> whole;
    auto add = [&whole](const std::string& text) {
        if (!whole) whole.emplace();
        // A copy cut off after its last line must not run into the next file's first one.
        if (!whole->empty() && whole->back() != '\n' && whole->back() != '\r') whole->append("\r\n");
        whole->append(text);
    };
    for (const auto& copy : RotatedLogFiles(path)) {
        if (auto text = ReadRotatedLog(copy)) add(*text);
    }
    errno = 0;
    auto current = ReadHistoryLogText(path);
    if (current) {
        add(*current);
    } else {
        const int error = errno;
        std::error_code ec;
        if (std::filesystem::status(path, ec).type() != std::filesystem::file_type::not_found) {
            errno = error;
            return std::nullopt;
        }
    }
    return whole;
}

std::optional<std::vector<StringList>> ReadHistoryLog(const std::filesystem::path& path) {
    auto text = ReadWholeHistoryText(path);
    if (!text) return std::nullopt;
    return LogRowsFromText(*text);
}

StringList HistoryLogReply(const std::filesystem::path& path) {
    errno = 0;
    auto text = ReadWholeHistoryText(path);
    if (!text) {
        const int error = errno;
        std::error_code ec;
        if (std::filesystem::status(path, ec).type() == std::filesystem::file_type::not_found) return {"0"};
        throw CorvaneError("Cannot read the history log " + path.string() + ": " +
                           (error != 0 ? std::strerror(error) : "it is not a file"));
    }
    StringList reply = SplitLogLines(*text);
    reply.insert(reply.begin(), std::to_string(reply.size()));
    return reply;
}

std::vector<StringList> LogRowsFromReply(const StringList& reply) {
    std::string text;
    for (std::size_t k = 1; k < reply.size(); ++k) text.append(reply[k]).append("\n");
    return LogRowsFromText(text);
}

void DeleteLogFile(const std::filesystem::path& path) {
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    if (!file.Valid()) return;
    // An append in progress holds the lock: leave the file alone, as a locked file would be.
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) return;
    if (::ftruncate(file.Get(), 0) != 0) return;
    // Unlinked while the lock is still held, so no append can slip in between the two steps.
    if (::unlink(path.c_str()) != 0) return;
    for (const auto& copy : RotatedLogFiles(path)) ::unlink(copy.c_str());
}

}  // namespace corvane
