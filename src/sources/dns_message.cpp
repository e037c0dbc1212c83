/*
 * Encodes one DNS question and takes the single answer out of its reply, without touching the
 * network. BuildQuery lays out the header and the question; ReadReply walks the reply front to
 * back with one moving offset, so each section must be read before the next can be found. A reply
 * that fails a check comes back as a Reading with a failure text, while a name that cannot be
 * encoded throws.
 */
#include "sources/dns_message.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>

namespace corvane::whoami {

namespace {

void Put16(std::string& out, std::uint16_t value) {
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value & 0xff);
}

// High byte first, as on the wire. The caller must have checked that at + 1 lies inside the data;
// the unsigned casts keep bytes of 0x80 and up from turning negative.
std::uint16_t Get16(std::string_view data, std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(data[at]) << 8) | static_cast<unsigned char>(data[at + 1]));
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The name at `at`, following compression pointers; `at` moves past it in the message. Nothing
// when it runs off the message or loops.
std::optional<std::string> ReadName(std::string_view data, std::size_t& at) {
    std::string name;
    std::size_t pos = at;
    bool jumped = false;
    // Labels and pointers both use up a hop, so pointers that lead back to each other end in
    // nothing after 64 steps.
    for (int hops = 0; hops < 64; ++hops) {
        if (pos >= data.size()) return std::nullopt;
        const auto length = static_cast<unsigned char>(data[pos]);
        if ((length & 0xc0) == 0xc0) {
            if (pos + 1 >= data.size()) return std::nullopt;
            // In the message the name ends after its first pointer, so at is set there once: bytes
            // C0 0C at offset 30 move at to 32, while reading goes on at 12.
            if (!jumped) at = pos + 2;
            jumped = true;
            pos = Get16(data, pos) & 0x3fff;
            continue;
        }
        if (length & 0xc0) return std::nullopt;
        if (length == 0) {
            if (!jumped) at = pos + 1;
            return name;
        }
        if (pos + 1 + length > data.size()) return std::nullopt;
        if (!name.empty()) name += '.';
        name.append(data.substr(pos + 1, length));
        pos += 1 + length;
    }
    return std::nullopt;
}

Reading Refused(std::string why) {
    Reading r;
    r.failure = std::move(why);
    return r;
}

}  // namespace

std::string BuildQuery(const Question& question) {
    std::string out;
    Put16(out, question.id);
    Put16(out, 0x0100);  // a query, recursion desired (ignored by the authoritative servers)
    Put16(out, 1);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    std::string_view name = question.name;
    if (name.empty()) throw std::invalid_argument("the DNS name is empty");
    while (!name.empty()) {
        const std::size_t dot = name.find('.');
        // example.com becomes 7 example 3 com 0. A single final dot leaves an empty rest and ends
        // the loop, while a..b gives an empty label and is refused.
        const std::string_view label = name.substr(0, dot);
        if (label.empty() || label.size() > 63) throw std::invalid_argument("the DNS name has an empty or overlong label");
        out += static_cast<char>(label.size());
        out.append(label);
        name = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    }
    out += '\0';
    // The limit holds for the encoded name, with its length bytes and closing zero, so the 12
    // header bytes are taken off.
    if (out.size() - 12 > 255) throw std::invalid_argument("the DNS name is over 255 bytes");
    Put16(out, question.type);
    Put16(out, question.klass);
    return out;
}

Reading ReadReply(std::string_view reply, const Question& question) {
    if (reply.size() < 12) return Refused("reply shorter than a DNS header");
    if (Get16(reply, 0) != question.id) return Refused("reply with another id");
    const std::uint16_t flags = Get16(reply, 2);
    if (!(flags & 0x8000)) return Refused("not a reply");
    // Decided before the question and the records are read, since a cut message may lack parts of
    // them.
    if (flags & 0x0200) {
        Reading r;
        r.truncated = true;
        r.failure = "reply truncated";
        return r;
    }
    if (const int rcode = flags & 0x000f; rcode != 0) {
        static constexpr const char* kCodes[] = {"NOERROR", "FORMERR", "SERVFAIL", "NXDOMAIN", "NOTIMP", "REFUSED"};
        return Refused(std::string("the server answered ") + (rcode < 6 ? kCodes[rcode] : "RCODE " + std::to_string(rcode)));
    }
    if (Get16(reply, 4) != 1) return Refused("reply without the question");
    std::size_t at = 12;
    const auto asked = ReadName(reply, at);
    if (!asked || at + 4 > reply.size()) return Refused("malformed question in the reply");
    if (!SameName(*asked, question.name) || Get16(reply, at) != question.type || Get16(reply, at + 2) != question.klass)
        return Refused("reply to another question");
    at += 4;
    const std::uint16_t answers = Get16(reply, 6);
    std::string found;
    int matching = 0;
    for (std::uint16_t i = 0; i < answers; ++i) {
        const auto owner = ReadName(reply, at);
        // Ten bytes follow the owner's name: type, class, a four-byte TTL, which is skipped, and
        // the data length at offset 8.
        if (!owner || at + 10 > reply.size()) return Refused("malformed answer record");
        const std::uint16_t type = Get16(reply, at), klass = Get16(reply, at + 2), length = Get16(reply, at + 8);
        at += 10;
        if (at + length > reply.size()) return Refused("answer record runs past the reply");
        const std::string_view data = reply.substr(at, length);
        at += length;
        // Other records, such as a CNAME, are passed over without a failure; at already stands
        // behind their data.
        if (!SameName(*owner, question.name) || type != question.type || klass != question.klass) continue;
        ++matching;
        char text[INET6_ADDRSTRLEN] = {};
        if (type == kTypeA && length == 4) {
            ::inet_ntop(AF_INET, data.data(), text, sizeof text);
            found = text;
        } else if (type == kTypeAAAA && length == 16) {
            ::inet_ntop(AF_INET6, data.data(), text, sizeof text);
            found = text;
        } else if (type == kTypeTXT && length >= 1 && static_cast<unsigned char>(data[0]) + 1u == length) {
            found = std::string(data.substr(1));
        } else {
            return Refused("answer record of the wrong size or with several strings");
        }
    }
    if (matching == 0) return Refused("no answer record for the question");
    // Two records are refused even when they hold the same address.
    if (matching > 1) return Refused("several answer records, where one address belongs");
    Reading r;
    r.address = found;
    return r;
}

}  // namespace corvane::whoami
