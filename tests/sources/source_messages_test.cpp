// The wire readings of the DNS and STUN sources: every refusal has its reason.
#include <gtest/gtest.h>

#include <string>

#include "sources/dns_message.h"
#include "sources/stun_message.h"

namespace corvane {
namespace {

using namespace std::string_literals;

// Builds DNS and STUN datagrams byte by byte and checks what the two readers make of them: an
// address, or a set reason for refusing. Hex turns spaced hex digits into bytes. Reply takes the
// query that BuildQuery makes, turns its header into that of an answer and appends what Record
// produces, so the question in it matches unless a case wants otherwise. The STUN tests put their
// messages together around a known transaction id, which the reader must find again.
std::string Hex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        if (hex[i] == ' ') {
            // Steps back one so that the loop's two land just after the space: in "12 34" the
            // space is at 2, i becomes 1 and then 3. Spaces may stand only between whole pairs.
            --i;
            continue;
        }
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    }
    return out;
}

// A reply to `q`: header flags, the question again, then the answer records given.
std::string Reply(const whoami::Question& q, std::uint16_t flags, int answers, const std::string& records,
                  std::uint16_t id = 0xffff) {
    std::string query = whoami::BuildQuery(q);
    std::string out = query;
    // 0xffff stands for the question's own id, so that value cannot be asked for as a foreign one.
    const std::uint16_t useId = id == 0xffff ? q.id : id;
    out[0] = static_cast<char>(useId >> 8);
    out[1] = static_cast<char>(useId & 0xff);
    out[2] = static_cast<char>(flags >> 8);
    out[3] = static_cast<char>(flags & 0xff);
    // Low byte of the answer count, which sits at offsets 6 and 7. The number is the caller's
    // claim and is not checked against the records.
    out[7] = static_cast<char>(answers);
    return out + records;
}

// An answer record named by a pointer to the question's name (offset 12).
std::string Record(std::uint16_t type, std::uint16_t klass, const std::string& data) {
    std::string r = "\xc0\x0c"s;
    r += static_cast<char>(type >> 8);
    r += static_cast<char>(type & 0xff);
    r += static_cast<char>(klass >> 8);
    r += static_cast<char>(klass & 0xff);
    // The time to live. The s suffix matters: a plain literal would end at its first NUL and add
    // nothing.
    r += "\0\0\0\0"s;
    // The length follows the data, so a record of the wrong size is still well framed and has to
    // be refused for its size.
    r += static_cast<char>(data.size() >> 8);
    r += static_cast<char>(data.size() & 0xff);
    return r + data;
}

TEST(WhoamiQuery, LabelsAreBuiltOneByOne) {
    // "o-o" is one label: split at the hyphen, Google's servers refuse the question.
    const whoami::Question q{.id = 0x1234, .name = "o-o.myaddr.l.google.com", .type = whoami::kTypeTXT,
                             .klass = whoami::kClassIN};
    // The literal is broken before com because c is a hex digit and would be read into the escape
    // \x03.
    EXPECT_EQ(whoami::BuildQuery(q),
              Hex("1234 0100 0001 0000 0000 0000") + "\x03o-o\x06myaddr\x01l\x06google\x03" "com" + "\0"s +
                  Hex("0010 0001"));
    // An empty label would be a zero length byte, which ends a name; the 64 characters below
    // exceed the 63 a label may have.
    EXPECT_THROW(whoami::BuildQuery({.id = 1, .name = "a..b"}), std::invalid_argument);
    EXPECT_THROW(whoami::BuildQuery({.id = 1, .name = std::string(64, 'a') + ".com"}), std::invalid_argument);
}

TEST(WhoamiReply, ReadsOnlyTheAnswerToItsOwnQuestion) {
    const whoami::Question a{.id = 0x4242, .name = "myip.opendns.com", .type = whoami::kTypeA, .klass = whoami::kClassIN};
    const whoami::Question txt{.id = 7, .name = "whoami.cloudflare", .type = whoami::kTypeTXT, .klass = whoami::kClassCH};
    const std::string addr = Hex("cb007107");  // 203.0.113.7
    struct Case {
        const char* what;
        whoami::Question q;
        std::string reply;
        std::string address;
        std::string failure;
        bool truncated = false;
    };
    // The question takes 22 bytes after the 12 of the header, so the answer starts at 34, 0x22:
    // the looping name points at itself. An A record takes 16 bytes and would end at 50; the cut
    // at 48 leaves half the address. The reply to another question carries the id of a, so the id
    // check lets it through and the question must give it away.
    const Case cases[] = {
        {"an A answer", a, Reply(a, 0x8180, 1, Record(1, 1, addr)), "203.0.113.7", ""},
        {"a single-string TXT", txt, Reply(txt, 0x8400, 1, Record(16, 3, "\x0b" "203.0.113.9")), "203.0.113.9", ""},
        {"upper-case echo of the name", {.id = 9, .name = "MYIP.opendns.com", .type = 1, .klass = 1},
         Reply(a, 0x8180, 1, Record(1, 1, addr), 9), "203.0.113.7", ""},
        {"another id", a, Reply(a, 0x8180, 1, Record(1, 1, addr), 0x4243), "", "reply with another id"},
        {"a query, not a reply", a, Reply(a, 0x0100, 1, Record(1, 1, addr)), "", "not a reply"},
        {"truncated", a, Reply(a, 0x8380, 0, ""), "", "reply truncated", true},
        {"NXDOMAIN", a, Reply(a, 0x8183, 0, ""), "", "the server answered NXDOMAIN"},
        {"REFUSED", a, Reply(a, 0x8185, 0, ""), "", "the server answered REFUSED"},
        {"another question", a, Reply(txt, 0x8180, 1, Record(16, 3, "\x01x"), a.id), "", "reply to another question"},
        {"no answer (NODATA)", a, Reply(a, 0x8180, 0, ""), "", "no answer record for the question"},
        {"only a record of another type", a, Reply(a, 0x8180, 1, Record(28, 1, std::string(16, '\1'))), "",
         "no answer record for the question"},
        {"two addresses", a, Reply(a, 0x8180, 2, Record(1, 1, addr) + Record(1, 1, addr)), "",
         "several answer records, where one address belongs"},
        {"a TXT with two strings", txt, Reply(txt, 0x8400, 1, Record(16, 3, "\x01" "a\x01" "b")), "",
         "answer record of the wrong size or with several strings"},
        {"an A record of 5 bytes", a, Reply(a, 0x8180, 1, Record(1, 1, addr + "x")), "",
         "answer record of the wrong size or with several strings"},
        {"a record past the end", a, Reply(a, 0x8180, 1, Record(1, 1, addr)).substr(0, 48), "",
         "answer record runs past the reply"},
        {"garbage", a, "\x42\x42junk"s, "", "reply shorter than a DNS header"},
        {"a pointer loop", a, Reply(a, 0x8180, 1, "\xc0\x22"s + Hex("0001 0001 00000000 0004") + addr), "",
         "malformed answer record"},
    };
    for (const Case& c : cases) {
        const whoami::Reading r = whoami::ReadReply(c.reply, c.q);
        EXPECT_EQ(r.address, c.address) << c.what;
        EXPECT_EQ(r.failure, c.failure) << c.what;
        EXPECT_EQ(r.truncated, c.truncated) << c.what;
    }
}

TEST(StunResponse, ReadsTheMappedAddressOfItsOwnTransaction) {
    // The exchange captured against coturn behind a NAT: 203.0.113.7:40001.
    stun::TransactionId id;
    const std::string idBytes = Hex("4baf6a85c0e45fde3bcf5038");
    std::copy(idBytes.begin(), idBytes.end(), id.begin());
    EXPECT_EQ(stun::BindingRequest(id), Hex("0001 0000 2112a442") + idBytes);
    // Port and address are XORed with the cookie 2112a442: bd53 with 2112 gives 9c41, which is
    // 40001, and ea12d545 gives cb007107, 203.0.113.7.
    const std::string xorMapped = Hex("0020 0008 0001 bd53 ea12d545");
    const std::string mapped = Hex("0001 0008 0001 9c41 cb007108");  // 203.0.113.8: must lose to the XOR one
    const auto message = [&](std::string_view type, const std::string& body, const std::string& tid) {
        std::string len;
        len += static_cast<char>(body.size() >> 8);
        len += static_cast<char>(body.size() & 0xff);
        return Hex(type) + len + Hex("2112a442") + tid + body;
    };
    const std::string otherId = Hex("000000000000000000000001");
    struct Case {
        const char* what;
        std::string datagram;
        std::string address;
        std::string failure;
    };
    // The plain address comes first in the first case, so the XOR one must win by kind and not by
    // place. The attribute past the end claims 0x10 bytes, 16, and has 4. The byte 0x80 sets the
    // top bit, where a STUN message has zero.
    const Case cases[] = {
        {"XOR-MAPPED first", message("0101", mapped + xorMapped, idBytes), "203.0.113.7", ""},
        {"MAPPED alone (an old server)", message("0101", mapped, idBytes), "203.0.113.8", ""},
        {"another transaction", message("0101", xorMapped, otherId), "", "response to another transaction"},
        {"no cookie", Hex("0101 000c 00000000") + idBytes + xorMapped, "", "no STUN magic cookie"},
        {"a length that lies", message("0101", xorMapped, idBytes) + "\0\0\0\0"s, "",
         "STUN length does not match the datagram"},
        {"an error response", message("0111", Hex("0009 000c 0000 0401") + "Unauth\0\0"s, idBytes), "",
         "the server answered error 401 Unauth\0\0"s},
        {"a request, not a response", message("0001", "", idBytes), "", "not a Binding response"},
        {"no address in it", message("0101", Hex("8022 0004 61626364"), idBytes), "",
         "Binding response without a mapped address"},
        {"an attribute past the end", message("0101", Hex("0020 0010 0001 bd53"), idBytes), "",
         "STUN attribute runs past the message"},
        {"short", "\x01\x01", "", "datagram shorter than a STUN header"},
        {"an RTP-looking packet", "\x80"s + message("0101", xorMapped, idBytes).substr(1), "", "not a STUN message"},
    };
    for (const Case& c : cases) {
        const stun::Reading r = stun::ReadResponse(c.datagram, id);
        EXPECT_EQ(r.address, c.address) << c.what;
        EXPECT_EQ(r.failure, c.failure) << c.what;
    }
}

TEST(StunResponse, IPv6IsMaskedWithCookieAndTransaction) {
    stun::TransactionId id{};
    for (std::size_t i = 0; i < id.size(); ++i) id[i] = static_cast<unsigned char>(i + 1);
    // 2001:db8::1 XOR (2112a442 || 0102...0c)
    unsigned char plain[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // IPv4 needs only the cookie; the twelve id bytes cover the rest of an IPv6 address. The last
    // byte goes out as 01 XOR 0c, 0d.
    unsigned char mask[16] = {0x21, 0x12, 0xa4, 0x42, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::string value = Hex("0002 1234");
    for (int i = 0; i < 16; ++i) value += static_cast<char>(plain[i] ^ mask[i]);
    std::string body = Hex("0020 0014") + value;
    // The lengths nest: 0x14 is 20, four bytes of family and port plus 16 of address, and 0x18
    // adds the attribute's own four-byte header.
    std::string datagram = Hex("0101 0018 2112a442") + std::string(reinterpret_cast<const char*>(id.data()), 12) + body;
    EXPECT_EQ(stun::ReadResponse(datagram, id).address, "2001:db8::1");
}

}  // namespace
}  // namespace corvane
