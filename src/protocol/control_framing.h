#pragma once
// Framing of the control protocol, shared by the service's server and the desktop's client.
//
// Wire format
// -----------
// TCP on 127.0.0.1, one command per connection. All texts are the bytes held in memory,
// copied unchanged in both directions.
//
//   line         := text CR LF
//                   A reader takes everything up to the first LF, removes the LF and, when the
//                   byte just before it is a CR, that one CR. Other CRs and blanks are text.
//                   At most 16,384 bytes may come before the LF (a CR before it counted);
//                   a longer line is a ControlMalformedError. A writer never sends an LF
//                   inside a text (see Lists).
//   counted list := count line*
//                   count: a 4-byte two's complement integer, big-endian. It counts every
//                   line, line 0 included (a 22-line list starts 00 00 00 16). A count of
//                   zero or less is followed by no lines. Line 0 of a non-empty list holds a
//                   decimal number that readers skip.
//   conversation := the client connects, sends the command line; for SaveSettings it then
//                   sends one counted list; for GetSettings, UpdateStatus and
//                   GetCellularProviders the server answers one counted list; the server
//                   closes the connection once the command is handled. An unknown command is
//                   closed without a reply.
//
// A writer puts the count and every line of a list into one buffer and hands it to the socket
// in one write, so a reader never sees a list that trails behind its count.
//
// Lists
// -----
// Line 0 of each settings list holds the number of value lines that follow ("21", "3", "18");
// readers skip it and go by position. Booleans travel as "-1" (true) or "0" (false); a reader
// also takes any number (zero false) and "True"/"False" in any letter case. Which field sits
// on which line is kSettingsTable in settings_table.h; the table below is its wire view.
//
//   GetSettings reply (22 lines)          UpdateStatus reply (4 lines)
//    0  "21"                                0  "3"
//    1  ComputerName                        1  ComputerName (looked up for this reply)
//    2  PublicIPAddress (last detected)     2  PublicIPAddress (last detected, not looked up)
//    3  LocalIPAddress                      3  LocalIPAddress (looked up for this reply)
//    4  EmailEnabled          boolean
//    5  SMSTextEnabled        boolean     SaveSettings request (19 lines)
//    6  RunProgramEnabled     boolean       0  "18"
//    7  FTPEnabled            boolean       j  (1..18) the value of GetSettings line j + 3;
//    8  EmailAddress  recipients, comma-separated    booleans as "-1"/"0"; the service stores
//    9  SMTPServer    host                           each line as sent, in order, and stops at
//   10  SMTPPort      decimal digits; may be empty    the first one it refuses
//   11  SMTPUseSSL            boolean
//   12  SMTPAuthenticate      boolean     GetCellularProviders reply
//   13  SMTPUsername                          0  one less than the number of providers
//   14  SMTPPassword  plain text              k  "<name>|<gateway domain>" of position k - 1;
//   15  SMSTextPhoneNumber                       no lines at all (count 0) without a table
//   16  SMSTextProvider  0-based position in the GetCellularProviders list, "-1" none,
//                        empty before any save
//   17  RunProgramPath
//   18  FTPHost
//   19  FTPUsername
//   20  FTPPassword   plain text
//   21  HideSysTrayIcon       boolean
//
// A value never breaks its list: a line break inside a value (LF, or CR LF) goes out as one
// blank, and a value longer than the line limit is cut to 16,383 bytes. A lone CR is text and
// goes out as it is. The stored value is not changed.
//
// History
// -------
// 1.0  The format above. The service closes a connection without a reply when the peer is
//      not root or a member of the group "corvane"; the bytes on the wire did not change.
// 1.1  "GetPublicIPv6": the server answers a counted list of 2 lines, "1" and the last public
//      IPv6 address the service saw, or an empty line while it does not watch IPv6. A 1.0
//      service closes the connection without a reply; clients then show no IPv6 address.
// 1.2  "SaveSettingsChecked": the request of SaveSettings (command line, then the 19-line
//      list); once the values are applied the service answers a counted list of two lines,
//      "1" and "OK", or "1" and the text of the error that stopped the save (the values
//      before the failing one stay applied, as with SaveSettings). A service before 1.2
//      closes it without a reply, as any unknown command; a client then sends SaveSettings.
//      The peer is checked as its connection is accepted, and a refused one is closed before
//      anything is read. Served: root, the service's own user and members of "corvane".
// 1.3  Values holding a line break or over the line limit are sent blanked and cut, where
//      before the whole reply was refused and the connection closed without one.
// 1.4  Two commands for settings that no list above carries (the web hook's), by name:
//        "GetNamedSettings"   the server answers one counted list: line 0 the number of value
//                             lines, then one "Name=value" line per setting;
//        "SaveNamedSettings"  the client sends one counted list of that form (any subset, in
//                             any order; lines past the 63rd are read and ignored); the
//                             server stores the lines in order and answers as to
//                             SaveSettingsChecked: "1", then "OK" or the text of the error
//                             that stopped it (the lines before it stay stored). A name the
//                             command does not carry is refused; a list with a line not of the
//                             form Name=value stores nothing.
//      In a value, "\\" is a backslash, "\n" an LF and "\r" a CR; no other escape exists, so
//      a value of several lines travels whole. A service before 1.4 closes both without a
//      reply; clients then offer none of these settings.
// 1.5  A "Name=value" line is at most 16,382 bytes, escapes counted as sent: a longer one in a
//      SaveNamedSettings list is refused with its reason (a line cut at the limit by an older
//      client is not stored cut), and a longer stored value is sent cut after a whole escape.
//      The service closes a connection that has not sent its whole request, or not read its
//      whole reply, 15 seconds after it was accepted.
// 1.6  Push targets (NotifyURLs) and the monitor's ping (HealthCheckURL). The URLs hold tokens:
//      they go to the service and never come back whole. Every reply is a counted list.
//        "ListNotifyTargets"  reply: line 0 the number of targets, then "scheme://host" of
//                             each, in order (target N is line N)
//        "AddNotifyTarget"    request: a list of 2 lines, "1" and the URL; the service checks
//                             it and adds it as the last target
//        "RemoveNotifyTarget" request: "1" and a target's number
//        "SetHealthCheckURL"  request: "1" and the URL, or an empty line to clear it
//        "TestNotifyTargets"  request: "1" and a target's number, or an empty line for all;
//                             the service sends a test push
//        "TestHealthCheck"    the service sends a good ping
//      The add, remove and set answer "1" and "OK", or "1" and why the request was refused
//      (a refused URL is named by its reason, never its text). The tests answer line 1 "OK" or
//      the failure, then the lines of what happened; addresses in them are scheme and host
//      only. A service before 1.6 closes them without a reply; clients then say that it does
//      not support push targets or health pings.
// 1.7  Two commands for the DNS names kept pointing at the address, lists of the 1.4 form:
//        "GetDnsEntries"  the server answers one counted list; each entry starts with a line
//                         "Entry=<name>", then its settings as stored (never a secret: "Secrets"
//                         names those that are set), its state (LastAddress, LastIPv6Address,
//                         LastUpdate, LastResult) and "Condition" ("suspended", "retrying" or
//                         empty);
//        "SaveDnsEntry"   the client sends one counted list: "Action=add", "set", "remove" or
//                         "update", then "Entry=<name>", then for add and set the settings to
//                         store (an empty value removes one). The server answers as to
//                         SaveNamedSettings: "1", then "OK" or the error's text; for "update"
//                         (sent now, also when unchanged) the text says why the update failed.
//      A service before 1.7 closes both without a reply; clients then say that it does not
//      support DNS updates.
// 1.8  The history log through the service, which may keep it where the desktop program
//      cannot look (the package keeps it in the service's own folder):
//        "GetHistoryLog"    the server answers one counted list: line 0 the number of lines,
//                           then the log's lines as the file holds them, without their line
//                           ends; "0" alone while there is no log. A log it cannot read is
//                           closed without a reply.
//        "ClearHistoryLog"  the server empties and deletes the log as the desktop program
//                           does, and answers "1" and "OK".
//      A service before 1.8 closes both without a reply; clients then read and clear the log
//      beside their own program, as before.
// 1.9  SaveSettingsChecked and SaveNamedSettings refuse a value that differs from the one the
//      service holds and can never work (a port that is no number from 1 to 65535, a carrier
//      position outside the table, a method other than POST, PUT, PATCH and GET, a URL that is not http
//      or https, a header line that is not "Name: value", a line break where one line belongs, a
//      NUL), answering its reason as for any other refused value. A value sent back as the
//      service holds it is stored as it is. SaveSettings stores every text as before.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/file_descriptor.h"
#include "core/text_rules.h"

namespace corvane::control {

inline constexpr std::size_t kMaxLineBytes = 16384;
inline constexpr int kListenBacklog = 15;
inline constexpr const char* kLoopbackAddress = "127.0.0.1";

// An owned socket descriptor (the one descriptor owner of the library).
using SocketFd = UniqueFd;

// Where a reader's bytes come from. Read returns 0 only at the end of the stream and throws a
// ControlError subtype on failure. A non-blocking source returns kNothingYet when it has
// nothing for now; the reader keeps what it had and can be called again later. That is the
// common case of a connection just accepted, so it is a value, not an exception.
inline constexpr std::size_t kNothingYet = std::numeric_limits<std::size_t>::max();
// What a blocking read says when its source has nothing yet: it was given the wrong source.
inline constexpr const char* kNothingYetError = "The control connection has nothing to read yet";

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::size_t Read(char* buffer, std::size_t size) = 0;
};

// Bytes from memory, handed out at most maxChunk at a time (so tests and the fuzzer also
// cover lines and counts split across reads).
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string_view data,
                          std::size_t maxChunk = std::numeric_limits<std::size_t>::max())
        : data_(data), maxChunk_(maxChunk == 0 ? 1 : maxChunk) {}
    std::size_t Read(char* buffer, std::size_t size) override;

private:
    std::string_view data_;
    std::size_t maxChunk_;
};

// Bytes from a connected socket. With a time-out, each read waits at most that long for data
// (ControlTimeoutError); without one it blocks. A reset by the peer is ControlClosedError.
class SocketSource : public ByteSource {
public:
    explicit SocketSource(int fd, std::optional<std::chrono::milliseconds> timeout = std::nullopt)
        : fd_(fd), timeout_(timeout) {}
    std::size_t Read(char* buffer, std::size_t size) override;

private:
    int fd_;
    std::optional<std::chrono::milliseconds> timeout_;
};

// Reads lines and counted lists from a source through a small buffer. Bytes read past the end
// of a line stay in the buffer for the next call, so a command line and the list behind it
// can be read by one reader.
class LineReader {
public:
    explicit LineReader(ByteSource& source) : source_(source) {}

    // One line without its LF and the one CR before it. ControlClosedError when the stream
    // ends before the LF; ControlMalformedError once more than kMaxLineBytes come before it.
    std::string ReadLine();
    // The 4-byte big-endian signed count. ControlClosedError when the stream ends first.
    std::int32_t ReadCount();
    // The same from a non-blocking source: nullopt while the source has nothing yet, and the
    // next call goes on where this one stopped.
    std::optional<std::string> TryReadLine();
    std::optional<std::int32_t> TryReadCount();
    // A counted list. Every line is read; only the first keepAtMost are kept (the rest are
    // read and dropped, so a huge list cannot exhaust memory when only its head matters).
    StringList ReadCountedList(std::size_t keepAtMost = std::numeric_limits<std::size_t>::max());

private:
    enum class Filled { Bytes, End, NothingYet };
    Filled Fill();

    ByteSource& source_;
    std::string buffer_;
    std::size_t pos_ = 0;
    std::size_t scanned_ = 0;  // bytes from pos_ on already searched for the LF
};

// The bytes of one line: text, CR, LF. A line break in the text (LF, or CR LF) becomes one
// blank and a text over the line limit is cut to its first 16,383 bytes, so every reader takes
// back exactly one line whatever the text holds.
std::string EncodeLine(std::string_view text);
// The bytes of a counted list: the count, then each line.
std::string EncodeCountedList(const StringList& lines);

// Sends all of data on a connected socket: normally one send(2); only a partial send is
// followed by another. With a time-out, waits at most that long each time the socket is
// full. A peer that is gone is ControlClosedError.
void WriteAll(int fd, std::string_view data,
              std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// Throws what a failed read(2) or recv(2) of a control connection means: ControlClosedError
// when the peer is gone, ControlError otherwise.
[[noreturn]] void ThrowReadError(int err);

// Formats "<what>: <strerror(err)>".
std::string SystemMessage(std::string_view what, int err);

}  // namespace corvane::control
