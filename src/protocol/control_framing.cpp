/*
 * Turns the control connection's bytes into lines and counted lists, and back. A list is a
 * four-byte big-endian count followed by that many lines ending in CR LF. LineReader pulls chunks
 * from a source into one buffer and takes lines and counts from its front; bytes beyond the
 * current item stay there for the next call, so one reader must serve the whole conversation. The
 * Try calls return nothing while an item is incomplete and can be repeated, whereas the plain
 * calls treat that as an error. System errors are sorted into closed, timed out and other
 * failures.
 */
#include "protocol/control_framing.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/errors.h"

namespace corvane::control {

namespace {

constexpr std::size_t kReadChunk = 4096;

// Waits until fd is ready for events; false when the time-out passes first.
bool WaitReady(int fd, short events, std::optional<std::chrono::milliseconds> timeout) {
    // Without a time-out the blocking recv does the waiting itself.
    if (!timeout) return true;
    // A fixed deadline keeps signals from stretching the wait: with 500 ms given and a signal
    // after 200, poll runs again with about 300. The remainder is held at 0 or above because poll
    // takes a negative value as no limit.
    const auto deadline = std::chrono::steady_clock::now() + *timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) throw ControlError(SystemMessage("Waiting for the control connection failed", errno));
    }
}

bool PeerGone(int err) { return err == ECONNRESET || err == EPIPE || err == ENOTCONN || err == ESHUTDOWN; }

}  // namespace

void ThrowReadError(int err) {
    if (PeerGone(err)) throw ControlClosedError(SystemMessage("The control connection was closed", err));
    throw ControlError(SystemMessage("Reading from the control connection failed", err));
}

std::string SystemMessage(std::string_view what, int err) {
    std::string text(what);
    text += ": ";
    text += std::strerror(err);
    return text;
}

std::size_t MemorySource::Read(char* buffer, std::size_t size) {
    // With 10 bytes, maxChunk_ 3 and a large buffer, the reads give 3, 3, 3, 1 and then 0, the end
    // of the data.
    const std::size_t n = std::min({size, maxChunk_, data_.size()});
    std::memcpy(buffer, data_.data(), n);
    data_.remove_prefix(n);
    return n;
}

// The time-out covers one read and not a whole reply. A return of 0 means the peer has closed its
// side in order.
std::size_t SocketSource::Read(char* buffer, std::size_t size) {
    for (;;) {
        if (!WaitReady(fd_, POLLIN, timeout_)) {
            throw ControlTimeoutError("Timed out waiting for an answer on the control connection");
        }
        const ssize_t n = ::recv(fd_, buffer, size, 0);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) ThrowReadError(errno);
    }
}

LineReader::Filled LineReader::Fill() {
    // Dropping consumed bytes keeps the buffer from growing over a long conversation. scanned_
    // counts from pos_, so it stays valid when both shift.
    if (pos_ > 0) {
        buffer_.erase(0, pos_);
        pos_ = 0;
    }
    const std::size_t old = buffer_.size();
    buffer_.resize(old + kReadChunk);
    std::size_t n = 0;
    try {
        n = source_.Read(buffer_.data() + old, kReadChunk);
    } catch (...) {
        // Cuts off the space added for the read, or its zero bytes would later pass for received
        // data.
        buffer_.resize(old);
        throw;
    }
    // Tested before the resize below, since kNothingYet is a marker and not a length.
    if (n == kNothingYet) {
        // A later call goes on with exactly the bytes read so far; a reader left waiting with
        // nothing in hand keeps no buffer.
        if (old == 0) std::string().swap(buffer_);
        else buffer_.resize(old);
        return Filled::NothingYet;
    }
    buffer_.resize(old + n);
    return n > 0 ? Filled::Bytes : Filled::End;
}

std::optional<std::string> LineReader::TryReadLine() {
    for (;;) {
        const std::string_view pending = std::string_view(buffer_).substr(pos_);
        // The search resumes where the last one stopped. If "ab" was scanned and "c\r\n" follows,
        // it starts at 2 and finds the LF at 4; the line is "abc" and pos_ moves on by 5.
        const std::size_t lf = pending.find('\n', scanned_);
        if (lf != std::string_view::npos) {
            if (lf > kMaxLineBytes) break;
            std::size_t end = lf;
            if (end > 0 && pending[end - 1] == '\r') --end;
            std::string line(pending.substr(0, end));
            pos_ += lf + 1;
            scanned_ = 0;
            return line;
        }
        // Stops a peer that sends no LF from filling memory. Exactly kMaxLineBytes may still wait,
        // as the LF itself is not counted.
        if (pending.size() > kMaxLineBytes) break;
        scanned_ = pending.size();
        switch (Fill()) {
            case Filled::Bytes: break;
            case Filled::NothingYet: return std::nullopt;
            case Filled::End: throw ControlClosedError("The control connection was closed in the middle of a line");
        }
    }
    throw ControlMalformedError("A line on the control connection is longer than 16384 bytes");
}

std::optional<std::int32_t> LineReader::TryReadCount() {
    while (buffer_.size() - pos_ < 4) {
        switch (Fill()) {
            case Filled::Bytes: break;
            case Filled::NothingYet: return std::nullopt;
            case Filled::End: throw ControlClosedError("The control connection was closed before a list arrived");
        }
    }
    std::uint32_t value = 0;
    // Bytes 00 00 01 02 give 258. The cast to unsigned char keeps a byte such as 0x80 from being
    // sign-extended over the higher ones.
    for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(buffer_[pos_ + i]);
    pos_ += 4;
    // The start of the pending data has moved, so an earlier scan position no longer fits.
    scanned_ = 0;
    return static_cast<std::int32_t>(value);
}

namespace {

// A blocking source never has nothing yet; one that does was given to the wrong reader.
template <typename T>
T Whole(std::optional<T> value) {
    if (!value) throw ControlError(kNothingYetError);
    return std::move(*value);
}

}  // namespace

std::string LineReader::ReadLine() { return Whole(TryReadLine()); }

std::int32_t LineReader::ReadCount() { return Whole(TryReadCount()); }

StringList LineReader::ReadCountedList(std::size_t keepAtMost) {
    const std::int32_t count = ReadCount();
    StringList lines;
    for (std::int32_t i = 0; i < count; ++i) {
        std::string line = ReadLine();
        // Lines past keepAtMost are read and dropped, which keeps the stream in step: count 5 with
        // a limit of 2 consumes five lines and returns two. A negative count gives an empty list.
        if (lines.size() < keepAtMost) lines.push_back(std::move(line));
    }
    return lines;
}

std::string EncodeLine(std::string_view text) {
    std::string out;
    // Longer text is cut at kMaxLineBytes - 1 bytes; with the CR that is just the length
    // TryReadLine accepts.
    out.reserve(std::min(text.size(), kMaxLineBytes - 1) + 2);
    // A line break inside a value (LF, or CR LF) would end the line early and shift every line
    // behind it: it goes out as one blank. A CR on its own is text.
    for (std::size_t i = 0; i < text.size() && out.size() < kMaxLineBytes - 1; ++i) {
        // Skips the CR of a CR LF, so "a\r\nb" becomes "a b" with one blank and not two.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out.push_back(text[i] == '\n' ? ' ' : text[i]);
    }
    out.append("\r\n");
    return out;
}

std::string EncodeCountedList(const StringList& lines) {
    if (lines.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw ControlMalformedError("A list is too long for the control connection");
    }
    // An upper bound, because encoding can shorten a line but adds no more than CR LF: {"1", "OK"}
    // takes 4 + 3 + 4 = 11 bytes.
    std::size_t total = 4;
    for (const auto& line : lines) total += line.size() + 2;
    std::string out;
    out.reserve(total);
    const auto count = static_cast<std::uint32_t>(lines.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((count >> shift) & 0xFF));
    for (const auto& line : lines) out += EncodeLine(line);
    return out;
}

void WriteAll(int fd, std::string_view data, std::optional<std::chrono::milliseconds> timeout) {
    // The namespace is spelled out because the plain name would find this function and call it
    // again.
    const int err = corvane::WriteAll(fd, data, timeout);
    if (err == 0) return;
    if (err == ETIMEDOUT) throw ControlTimeoutError("Timed out sending on the control connection");
    if (PeerGone(err)) throw ControlClosedError(SystemMessage("The control connection was closed", err));
    throw ControlError(SystemMessage("Sending on the control connection failed", err));
}

}  // namespace corvane::control
