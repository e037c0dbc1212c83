// The control protocol's framing: lines, counted lists, their encoding, and the socket source.
#include "protocol/control_framing.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "core/errors.h"

namespace corvane::control {
namespace {

using namespace std::string_literals;

enum class Outcome { Ok, Closed, Malformed };

// Runs body and reports which way it ended.
template <class Body>
Outcome OutcomeOf(Body body) {
    // Other exceptions are not caught and fail the test instead of passing for one of the
    // outcomes.
    try {
        body();
        return Outcome::Ok;
    } catch (const ControlMalformedError&) {
        return Outcome::Malformed;
    } catch (const ControlClosedError&) {
        return Outcome::Closed;
    }
}

// Reads are also tried one byte at a time and in small odd chunks, so lines, CR LF pairs and
// counts split across reads are covered.
const std::vector<std::size_t> kChunkSizes = {1, 3, 4096, std::string::npos};

// Has nothing for now before every read, as a non-blocking socket may, then one chunk.
class StallingSource : public ByteSource {
public:
    StallingSource(std::string_view data, std::size_t chunk) : inner_(data, chunk) {}
    std::size_t Read(char* buffer, std::size_t size) override {
        // The flag flips first, so the first read has nothing, the second gives a chunk, and so on
        // in turn. The end of the data is preceded by an empty read as well.
        stalled_ = !stalled_;
        return stalled_ ? kNothingYet : inner_.Read(buffer, size);
    }

private:
    MemorySource inner_;
    bool stalled_ = false;
};

// As the server reads: asked again after every "nothing yet" until the value is in.
template <class T>
T InGoes(const std::function<std::optional<T>()>& attempt) {
    // There is no wait between attempts, so this ends only if the source moves on: StallingSource
    // holds back just every other read, and at the end of its data the attempt throws.
    for (;;) {
        if (std::optional<T> value = attempt()) return *value;
    }
}

struct LineCase {
    const char* name;
    std::string input;
    std::vector<std::string> lines;  // read in order before the outcome
    Outcome outcome;                 // of the read after those lines
};

TEST(ControlFramingTest, ReadLineTable) {
    // The limit counts all bytes before the LF, a CR included. So 16383 letters and a CR make
    // 16384 and pass, while 16384 letters and a CR make 16385 and fail. Past the limit the line is
    // malformed even when no LF has come, so a reader need not collect without end.
    const std::string max(kMaxLineBytes, 'a');
    const std::vector<LineCase> cases = {
        {"CR LF", "GetSettings\r\n", {"GetSettings"}, Outcome::Closed},
        {"LF alone", "GetSettings\n", {"GetSettings"}, Outcome::Closed},
        {"only the CR before the LF goes", "value\r\r\n", {"value\r"}, Outcome::Closed},
        {"inner CR stays", "a\rb\r\n", {"a\rb"}, Outcome::Closed},
        {"blanks stay", " GetSettings \r\n", {" GetSettings "}, Outcome::Closed},
        {"empty lines", "\r\n\n", {"", ""}, Outcome::Closed},
        {"two lines in one read", "one\r\ntwo\n", {"one", "two"}, Outcome::Closed},
        {"NUL and high bytes are text", "a\0b\xff\r\n"s, {"a\0b\xff"s}, Outcome::Closed},
        {"end of stream inside a line", "GetSett", {}, Outcome::Closed},
        {"empty stream", "", {}, Outcome::Closed},
        {"CR at the end of the stream", "abc\r", {}, Outcome::Closed},
        {"16384 bytes then LF", max + "\n", {max}, Outcome::Closed},
        {"16383 bytes then CR LF", max.substr(1) + "\r\n", {max.substr(1)}, Outcome::Closed},
        {"16384 bytes then CR LF: the CR counts", max + "\r\n", {}, Outcome::Malformed},
        {"16385 bytes then LF", max + "a\n", {}, Outcome::Malformed},
        {"over the limit with no LF and no end", max + "aaaa", {}, Outcome::Malformed},
        {"long line after a good one", "ok\n" + max + "a\n", {"ok"}, Outcome::Malformed},
    };
    for (const auto& c : cases) {
        for (std::size_t chunk : kChunkSizes) {
            SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
            MemorySource source(c.input, chunk);
            LineReader reader(source);
            // These reads must succeed first; they bring the reader to the point where the outcome
            // is due.
            for (const auto& expected : c.lines) EXPECT_EQ(reader.ReadLine(), expected);
            EXPECT_EQ(OutcomeOf([&] { reader.ReadLine(); }), c.outcome);

            // The same bytes from a source that runs dry before every read.
            StallingSource dry(c.input, chunk);
            LineReader inGoes(dry);
            // A line may take several attempts, so what TryReadLine has collected must survive
            // each empty one; text lost on the way would show in the comparison below.
            const auto line = [&] { return InGoes<std::string>([&] { return inGoes.TryReadLine(); }); };
            for (const auto& expected : c.lines) EXPECT_EQ(line(), expected);
            EXPECT_EQ(OutcomeOf(line), c.outcome);
        }
    }
}

TEST(ControlFramingTest, CountAndLinesReadInGoesAsWhole) {
    const std::string wire = "\0\0\x01\x02" "a\r\nnext\r\n"s;
    for (std::size_t chunk : kChunkSizes) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        StallingSource dry(wire, chunk);
        LineReader reader(dry);
        // The bytes 01 02 make 258, and as they differ, a swapped order would show. With chunk
        // size 1 an empty read comes before each of the four count bytes, so a part of a count has
        // to be kept between attempts. The count is only returned here: the two lines that follow
        // are read without regard to it.
        EXPECT_EQ(InGoes<std::int32_t>([&] { return reader.TryReadCount(); }), 0x102);
        EXPECT_EQ(InGoes<std::string>([&] { return reader.TryReadLine(); }), "a");
        EXPECT_EQ(InGoes<std::string>([&] { return reader.TryReadLine(); }), "next");
        EXPECT_EQ(OutcomeOf([&] { InGoes<std::int32_t>([&] { return reader.TryReadCount(); }); }), Outcome::Closed);
    }
}

// The blocking reads are for blocking sources; given one that runs dry they fail, never hang.
TEST(ControlFramingTest, BlockingReadOfADrySourceFails) {
    const std::string wire = "GetSettings\r\n\0\0\0\0"s;
    // "GetSettings" and its CR LF are 13 bytes, so the first chunk ends exactly with the line and
    // leaves nothing of the count behind. That makes ReadCount meet an empty read of its own.
    StallingSource dry(wire, 13);  // the line, then the count
    LineReader reader(dry);
    EXPECT_THROW(reader.ReadLine(), ControlError);
    // The failed read has lost nothing: the same call succeeds once the source has data.
    EXPECT_EQ(reader.ReadLine(), "GetSettings");
    EXPECT_THROW(reader.ReadCount(), ControlError);
    EXPECT_EQ(reader.ReadCount(), 0);
}

struct ListCase {
    const char* name;
    std::string input;
    Outcome outcome;
    StringList lines;
    std::string after;  // the line that must follow the list, when the outcome is Ok
};

TEST(ControlFramingTest, ReadCountedListTable) {
    std::string manyWire = "\0\0\x01\0"s;  // 256 lines: the count's second byte matters
    StringList manyLines;
    for (int i = 0; i < 256; ++i) {
        manyLines.push_back(std::to_string(i));
        manyWire += manyLines.back() + "\r\n";
    }
    // The "next" after a list shows where reading stopped: one line too many or too few would give
    // another text. Negative counts go down to 80 00 00 00, which is -2147483648 and has no
    // positive counterpart in 32 bits, and still act as zero.
    const std::vector<ListCase> cases = {
        {"zero lines", "\0\0\0\0next\n"s, Outcome::Ok, {}, "next"},
        {"negative count reads nothing", "\xff\xff\xff\xffnext\n"s, Outcome::Ok, {}, "next"},
        {"most negative count", "\x80\0\0\0next\n"s, Outcome::Ok, {}, "next"},
        {"two lines", "\0\0\0\x02" "1\r\nx\ry\r\nnext\n"s, Outcome::Ok, {"1", "x\ry"}, "next"},
        {"count over 255", manyWire + "next\n", Outcome::Ok, manyLines, "next"},
        {"fewer lines than counted", "\0\0\0\x03" "1\r\na\r\n"s, Outcome::Closed, {}, ""},
        {"short count", "\0\0\0"s, Outcome::Closed, {}, ""},
        {"nothing at all", "", Outcome::Closed, {}, ""},
        {"a line over the limit inside the list",
         "\0\0\0\x02" "1\r\n"s + std::string(kMaxLineBytes + 1, 'x') + "\r\n", Outcome::Malformed, {}, ""},
    };
    for (const auto& c : cases) {
        for (std::size_t chunk : kChunkSizes) {
            SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
            MemorySource source(c.input, chunk);
            LineReader reader(source);
            StringList got;
            // An ASSERT, because the comparisons below make sense only if the list ended as
            // expected.
            ASSERT_EQ(OutcomeOf([&] { got = reader.ReadCountedList(); }), c.outcome);
            if (c.outcome != Outcome::Ok) continue;
            EXPECT_EQ(got, c.lines);
            EXPECT_EQ(reader.ReadLine(), c.after);
        }
    }
}

TEST(ControlFramingTest, KeepAtMostStillReadsTheWholeList) {
    const std::string wire = "\0\0\0\x05" "4\r\na\r\nb\r\nc\r\nd\r\nafter\r\n"s;
    MemorySource source(wire, 2);
    LineReader reader(source);
    // Five lines are counted and two are kept; "b", "c" and "d" are read and dropped. Were they
    // left in the stream, the next read would return "b" instead of "after".
    EXPECT_EQ(reader.ReadCountedList(2), (StringList{"4", "a"}));
    EXPECT_EQ(reader.ReadLine(), "after");
}

TEST(ControlFramingTest, EncodedListBytes) {
    EXPECT_EQ(EncodeCountedList({}), "\0\0\0\0"s);
    // An empty text still takes up a line, a bare CR LF, and is counted, so the texts after it
    // keep their positions.
    EXPECT_EQ(EncodeCountedList({"3", "host", "", "10.0.0.2"}),
              "\0\0\0\x04" "3\r\nhost\r\n\r\n10.0.0.2\r\n"s);
    // The list has 22 texts, which is 0x16 in the count, while its first text says 21. The eight
    // bytes compared are the four of the count and "21" with its CR LF.
    StringList settings(22, "v");
    settings[0] = "21";
    EXPECT_EQ(EncodeCountedList(settings).substr(0, 8), "\0\0\0\x16" "21\r\n"s);
    // The mask leaves 0x0304, so 772 empty texts, and the two low bytes of the count differ, which
    // shows their order.
    StringList many(0x01020304 & 0xFFFF, "");
    EXPECT_EQ(EncodeCountedList(many).substr(0, 4), "\0\0\x03\x04"s);
}

TEST(ControlFramingTest, EncodeThenReadGivesTheSameTexts) {
    // The long text is one byte under the limit, as the CR that the encoder adds counts towards
    // it. A text's own CR comes back because the reader removes just the one next to the LF.
    const StringList texts = {"18", "", "value\r", "\r", " spaced ", "a\rb", std::string(kMaxLineBytes - 1, 'z'),
                              "\0nul\xfe"s};
    const std::string wire = EncodeCountedList(texts) + EncodeLine("tail");
    MemorySource source(wire, 7);
    LineReader reader(source);
    EXPECT_EQ(reader.ReadCountedList(), texts);
    EXPECT_EQ(reader.ReadLine(), "tail");
}

TEST(ControlFramingTest, TextsThatWouldBreakALineGoOutBlankedOrCut) {
    const std::string longest(kMaxLineBytes - 1, 'a');
    struct Case {
        const char* what;
        std::string text;
        std::string readBack;
    };
    // An LF, together with one CR directly before it, becomes a single blank. So "a\r\n\nb\r\n"
    // has three breaks and reads back as "a", two blanks, "b" and a blank. The cut leaves 16383
    // bytes, to make room for the CR: in the last case "x" and a blank take two of them and 16381
    // times "y" fill the rest.
    const std::vector<Case> cases{
        {"trailing LF, as plain-text address pages send", "203.0.113.7\n", "203.0.113.7 "},
        {"trailing CR LF", "203.0.113.7\r\n", "203.0.113.7 "},
        {"LF inside", "two\nlines", "two lines"},
        {"each break one blank", "a\r\n\nb\r\n", "a  b "},
        {"a CR before a CR LF stays", "a\r\r\nb", "a\r b"},
        {"lone CRs are text", "a\rb\r", "a\rb\r"},
        {"the longest line", longest, longest},
        {"one byte over", longest + "b", longest},
        {"far over, breaks inside", "x\n" + std::string(3 * kMaxLineBytes, 'y'), "x " + std::string(kMaxLineBytes - 3, 'y')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Between two other lines: the list keeps its shape and its neighbours.
        const std::string wire = EncodeCountedList({"2", c.text, "after"});
        MemorySource source(wire, 5);
        LineReader reader(source);
        EXPECT_EQ(reader.ReadCountedList(), (StringList{"2", c.readBack, "after"}));
    }
}

// A connected loopback TCP pair: client and the server's accepted end.
struct LoopbackPair {
    SocketFd client;
    SocketFd server;

    // One thread is enough for both ends: the kernel completes the connect as soon as the listener
    // has a backlog, and accept picks the connection up afterwards. The listener closes when the
    // constructor ends, which leaves the connected pair untouched.
    LoopbackPair() {
        SocketFd listener(socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (bind(listener.Get(), reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(listener.Get(), 1) != 0 ||
            getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            throw std::runtime_error("loopback listener failed");
        }
        client = SocketFd(socket(AF_INET, SOCK_STREAM, 0));
        if (connect(client.Get(), reinterpret_cast<sockaddr*>(&addr), len) != 0) {
            throw std::runtime_error("loopback connect failed");
        }
        server = SocketFd(accept(listener.Get(), nullptr, nullptr));
    }
};

TEST(ControlFramingSocketTest, ReadsWhatThePeerWroteThenTheEnd) {
    LoopbackPair pair;
    WriteAll(pair.server.Get(), EncodeCountedList({"1", "line"}));
    // An orderly close: what was written before it is still delivered, and the end of the stream
    // comes after it.
    pair.server.Reset();
    SocketSource source(pair.client.Get(), std::chrono::milliseconds(5000));
    LineReader reader(source);
    EXPECT_EQ(reader.ReadCountedList(), (StringList{"1", "line"}));
    EXPECT_THROW(reader.ReadLine(), ControlClosedError);
}

TEST(ControlFramingSocketTest, SilentPeerTimesOut) {
    // The server end stays open for the whole test, so the client meets silence and not a close.
    LoopbackPair pair;
    SocketSource source(pair.client.Get(), std::chrono::milliseconds(100));
    LineReader reader(source);
    EXPECT_THROW(reader.ReadCount(), ControlTimeoutError);
}

TEST(ControlFramingSocketTest, ResetByThePeerIsAClose) {
    LoopbackPair pair;
    // Closing with unread data makes the kernel send a reset instead of an orderly end.
    WriteAll(pair.client.Get(), "unread");
    // Waits until the byte has reached the server's side, and peeks so that it stays unread.
    // Closing before it arrived, or after taking it out, would not give the reset this test needs.
    ASSERT_TRUE([&] {
        char b;
        return recv(pair.server.Get(), &b, 1, MSG_PEEK) == 1;
    }());
    pair.server.Reset();
    SocketSource source(pair.client.Get(), std::chrono::milliseconds(5000));
    LineReader reader(source);
    EXPECT_THROW(reader.ReadLine(), ControlClosedError);
    // By default a write to a broken connection raises SIGPIPE, which would end the process, so
    // this also shows that the failure arrives as an exception.
    EXPECT_THROW(WriteAll(pair.client.Get(), "more"), ControlClosedError);
}

TEST(ControlFramingSocketTest, SocketFdClosesAndMoves) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    SocketFd a(fds[0]);
    SocketFd peer(fds[1]);
    // The move must leave the source without a descriptor, or two owners would close the same
    // number.
    SocketFd b(std::move(a));
    EXPECT_FALSE(a.Valid());
    EXPECT_EQ(b.Get(), fds[0]);
    // Assigning an empty SocketFd has to close the descriptor held until now.
    b = SocketFd();
    char c;
    // A read gives 0 only when no descriptor for the other end is open any more; a leaked one
    // would leave this call waiting.
    EXPECT_EQ(read(peer.Get(), &c, 1), 0);  // the other end saw the close
}

}  // namespace
}  // namespace corvane::control
