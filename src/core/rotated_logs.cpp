/*
 * Finds the numbered copies of a log and reads one of them whole. RotatedLogFiles walks the log's
 * folder, takes each name's number from CopyNumber and lets an ordered map sort them;
 * ReadRotatedLog opens one path and hands the descriptor to Gunzip or ReadPlain. The descriptor
 * stays with ReadRotatedLog throughout, and failures come back as an empty list or nullopt.
 */
#include "core/rotated_logs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "core/file_descriptor.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

// The number of a copy's name ("corvane.log.12.gz" -> 12), or 0 when it is no copy of base.
unsigned long CopyNumber(const std::string& name, const std::string& base) {
    // The name needs the base, a dot and at least one character more, so the live log itself gives
    // 0.
    if (name.size() <= base.size() + 1 || name.compare(0, base.size(), base) != 0 || name[base.size()] != '.')
        return 0;
    std::string rest = name.substr(base.size() + 1);
    if (rest.size() > 3 && rest.compare(rest.size() - 3, 3, ".gz") == 0) rest.resize(rest.size() - 3);
    // Six digits at most keep std::stoul from overflowing and throwing; "corvane.log.old" fails
    // the digit test.
    if (rest.empty() || rest.size() > 6 || !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return std::stoul(rest);
}

std::optional<std::string> ReadPlain(int fd) {
    std::string content;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal may interrupt the read before any data came; that is no error, so it is
            // tried again.
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) return content;
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

std::optional<std::string> Gunzip(int fd) {
    // gzdopen takes the descriptor over; a copy leaves ours to its owner.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return std::nullopt;
    gzFile gz = ::gzdopen(own, "rb");
    // A failed gzdopen does not close the descriptor; after a success gzclose does.
    if (gz == nullptr) {
        ::close(own);
        return std::nullopt;
    }
    std::string content;
    char buffer[16384];
    int n = 0;
    while ((n = ::gzread(gz, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<std::size_t>(n));
    // Asked before gzclose frees the state. A stream cut short can end with n at 0, and then only
    // this code tells.
    int error = Z_OK;
    ::gzerror(gz, &error);
    // zlib reads a file that is no gzip stream as it is: such a copy is damaged, not a log.
    const bool plain = ::gzdirect(gz) != 0;
    ::gzclose(gz);
    if (n < 0 || plain || (error != Z_OK && error != Z_STREAM_END)) return std::nullopt;
    return content;
}

}  // namespace

std::vector<fs::path> RotatedLogFiles(const fs::path& log) {
    const std::string base = log.filename().string();
    std::map<unsigned long, fs::path, std::greater<>> copies;  // a number seen twice: the plain one
    std::error_code ec;
    for (fs::directory_iterator it(log.parent_path().empty() ? "." : log.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const unsigned long number = CopyNumber(name, base);
        if (number == 0 || !it->is_regular_file(ec)) continue;
        auto [slot, added] = copies.emplace(number, it->path());
        // Folder order is arbitrary: with NAME.3.gz found first, NAME.3 replaces it, and the other
        // way round it stays.
        if (!added && it->path().extension() != ".gz") slot->second = it->path();
    }
    std::vector<fs::path> oldestFirst;
    for (auto& [number, path] : copies) oldestFirst.push_back(path);
    return oldestFirst;
}

std::optional<std::string> ReadRotatedLog(const fs::path& copy) {
    UniqueFd file(::open(copy.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file.Valid()) return std::nullopt;
    struct stat info {};
    // Judges the opened file rather than its name, which could meanwhile point elsewhere.
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (copy.extension() == ".gz") return Gunzip(file.Get());
    return ReadPlain(file.Get());
}

}  // namespace corvane
