#include "platform/reg_file.h"

#include <cstdio>

#include "core/errors.h"
#include "core/text_rules.h"

namespace corvane {

namespace {

constexpr std::string_view kHeader = "REGEDIT4";
constexpr std::string_view kRoot = "HKEY_LOCAL_MACHINE";
constexpr std::size_t kHexLineWidth = 76;

std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + '"';
}

// A REG_SZ whose data is a text without control characters and one closing NUL.
bool PlainString(const RegistryValue& value) {
    if (value.type != ValueType::REG_SZ || value.data.empty() || value.data.back() != '\0') return false;
    for (std::size_t i = 0; i + 1 < value.data.size(); ++i) {
        const auto c = static_cast<unsigned char>(value.data[i]);
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

std::string HexValue(std::string prefix, std::string_view data) {
    static const char digits[] = "0123456789abcdef";
    std::string out = prefix;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (i > 0) {
            out += ',';
            if (out.size() - lineStart > kHexLineWidth) {
                out += "\\\n  ";
                lineStart = out.size() - 2;
            }
        }
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
    return out;
}

std::string ValueLine(const RegistryValue& value) {
    std::string line = (value.name.empty() ? std::string("@") : Quoted(value.name)) + "=";
    if (PlainString(value)) return line + Quoted(std::string_view(value.data).substr(0, value.data.size() - 1));
    if (value.type == ValueType::REG_DWORD && value.data.size() == 4) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "dword:%08x", *DwordFromValueData(value.data));
        return line + buffer;
    }
    if (value.type == ValueType::REG_BINARY) return HexValue(line + "hex:", value.data);
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(value.type));
    return HexValue(line + prefix, value.data);
}

[[noreturn]] void Refuse(std::size_t line, const std::string& why) {
    throw CorvaneError("line " + std::to_string(line) + ": " + why);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "text" at the start of rest; rest moves past it.
std::string TakeQuoted(std::string_view& rest, std::size_t line) {
    if (rest.empty() || rest.front() != '"') Refuse(line, "a quoted text was expected");
    std::string out;
    for (std::size_t i = 1; i < rest.size(); ++i) {
        char c = rest[i];
        if (c == '\\') {
            if (i + 1 >= rest.size() || (rest[i + 1] != '\\' && rest[i + 1] != '"'))
                Refuse(line, "only \\\\ and \\\" are escapes in a quoted text");
            out += rest[++i];
        } else if (c == '"') {
            rest.remove_prefix(i + 1);
            return out;
        } else {
            out += c;
        }
    }
    Refuse(line, "a quoted text does not end");
}

std::string HexBytes(std::string_view text, std::size_t line) {
    std::string out;
    if (TrimBlanks(text).empty()) return out;
    for (const std::string& part : Split(',', std::string(text))) {
        const std::string byte = std::string(TrimBlanks(part));
        if (byte.size() != 2 || HexDigit(byte[0]) < 0 || HexDigit(byte[1]) < 0)
            Refuse(line, "hex data must be bytes of two hex digits separated by commas");
        out += static_cast<char>(HexDigit(byte[0]) * 16 + HexDigit(byte[1]));
    }
    return out;
}

RegistryValue ParseValue(std::string_view text, std::size_t line) {
    RegistryValue value;
    std::string_view rest = text;
    if (!rest.empty() && rest.front() == '@') {
        rest.remove_prefix(1);
    } else {
        value.name = TakeQuoted(rest, line);
    }
    if (rest.empty() || rest.front() != '=') Refuse(line, "\"=\" was expected after the value's name");
    rest.remove_prefix(1);
    if (rest == "-") Refuse(line, "deleting a value is not supported; leave it out or use corvane-reg delete");
    if (!rest.empty() && rest.front() == '"') {
        const std::string string = TakeQuoted(rest, line);
        if (!TrimBlanks(rest).empty()) Refuse(line, "text after the closing quote");
        value.type = ValueType::REG_SZ;
        value.data = StringValueData(string);
        return value;
    }
    if (rest.rfind("dword:", 0) == 0) {
        rest.remove_prefix(6);
        if (rest.size() != 8) Refuse(line, "dword: takes eight hex digits");
        std::uint32_t number = 0;
        for (char c : rest) {
            if (HexDigit(c) < 0) Refuse(line, "dword: takes eight hex digits");
            number = number * 16 + static_cast<std::uint32_t>(HexDigit(c));
        }
        value.type = ValueType::REG_DWORD;
        value.data = DwordValueData(number);
        return value;
    }
    if (rest.rfind("hex:", 0) == 0) {
        value.type = ValueType::REG_BINARY;
        value.data = HexBytes(rest.substr(4), line);
        return value;
    }
    if (rest.rfind("hex(", 0) == 0) {
        const std::size_t close = rest.find("):");
        if (close == std::string_view::npos || close == 4) Refuse(line, "hex(N): was expected");
        unsigned type = 0;
        for (char c : rest.substr(4, close - 4)) {
            if (HexDigit(c) < 0 || type > 0xFFFFFFF) Refuse(line, "hex(N): takes a hex type number");
            type = type * 16 + static_cast<unsigned>(HexDigit(c));
        }
        value.type = static_cast<ValueType>(type);
        value.data = HexBytes(rest.substr(close + 2), line);
        return value;
    }
    Refuse(line, "a value is a quoted text, dword:, hex: or hex(N):");
}

}  // namespace

std::string WriteRegFile(const std::vector<RegFileKey>& keys) {
    std::string out = std::string(kHeader) + "\n";
    for (const RegFileKey& key : keys) {
        out += "\n[" + std::string(kRoot) + "\\" + key.path + "]\n";
        for (const RegistryValue& value : key.values) out += ValueLine(value) + "\n";
        for (const std::string& comment : key.comments) out += "; " + comment + "\n";
    }
    return out;
}

std::vector<RegFileKey> ParseRegFile(std::string_view text) {
    std::vector<RegFileKey> keys;
    bool header = false;
    std::size_t number = 0;
    std::string pending;  // a hex value going on over lines ending in "\"
    std::size_t pendingLine = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!pending.empty() || (!line.empty() && line.back() == '\\' && line.find("=hex") != std::string::npos)) {
            if (pending.empty()) pendingLine = number;
            const bool more = !line.empty() && line.back() == '\\';
            pending += std::string(TrimBlanks(more ? std::string_view(line).substr(0, line.size() - 1) : std::string_view(line)));
            if (more) continue;
            line = pending;
            pending.clear();
        }
        const std::string trimmed = std::string(TrimBlanks(line));
        const std::size_t at = pendingLine != 0 ? pendingLine : number;
        pendingLine = 0;
        if (trimmed.empty() || trimmed.front() == ';') continue;
        if (!header) {
            if (trimmed != kHeader) Refuse(at, "the file must begin with " + std::string(kHeader));
            header = true;
            continue;
        }
        if (trimmed.front() == '[') {
            if (trimmed.back() != ']') Refuse(at, "a key line ends with \"]\"");
            std::string path = trimmed.substr(1, trimmed.size() - 2);
            if (!path.empty() && path.front() == '-') Refuse(at, "deleting a key is not supported");
            std::string_view rest = path;
            bool inRoot = false;
            for (std::string_view root : {std::string_view("HKEY_LOCAL_MACHINE\\"), std::string_view("HKLM\\")}) {
                if (StartsWithIgnoringCase(rest, root)) {
                    rest.remove_prefix(root.size());
                    inRoot = true;
                    break;
                }
            }
            if (!inRoot || NormalizeKeyPath(rest).empty()) Refuse(at, "keys must lie under " + std::string(kRoot) + "\\");
            keys.push_back({NormalizeKeyPath(rest), {}, {}});
            continue;
        }
        if (keys.empty()) Refuse(at, "a value before the first key");
        keys.back().values.push_back(ParseValue(trimmed, at));
    }
    if (!pending.empty()) Refuse(number, "a hex value goes on past the end of the file");
    if (!header) Refuse(1, "the file must begin with " + std::string(kHeader));
    return keys;
}

}  // namespace corvane
