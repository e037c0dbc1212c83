#include "core/text_rules.h"

#include <cstddef>
#include <limits>

#include "core/errors.h"

namespace corvane {

// Takes one field per turn of the loop: "a,,b" split at commas gives a, an empty field and b,
// while an empty text gives no fields. Text right after a closing quote starts a field of its own,
// so "x"y,z gives x, y and z.
StringList Split(char delimiter, std::string_view text) {
    StringList fields;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        std::string field;
        if (text[i] == '"') {
            // Quoted field: a doubled quote is one quote; a missing closing quote lets the
            // field run to the end of the text.
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
        } else {
            std::size_t end = text.find(delimiter, i);
            if (end == std::string_view::npos) end = n;
            field.assign(text.substr(i, end - i));
            i = end;
        }
        fields.push_back(std::move(field));
        if (i < n && text[i] == delimiter) {
            ++i;
            // A delimiter at the very end announces one more, empty field that the loop would not
            // reach: "a," gives two fields.
            if (i == n) fields.emplace_back();
        }
    }
    return fields;
}

namespace {

[[noreturn]] void ThrowNotInteger(std::string_view text) {
    throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
}

int DigitValue(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value < base ? value : -1;
}

// A decimal number as the boolean reading rule takes it: blanks around it, a sign, digits
// with an optional fraction and exponent. Sets isZero when every mantissa digit is 0.
bool ReadDecimalNumber(std::string_view text, bool& isZero) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto blank = [&](std::size_t k) { return text[k] == ' ' || text[k] == '\t'; };
    while (i < n && blank(i)) ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    bool digits = false;
    isZero = true;
    auto mantissa = [&] {
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            digits = true;
            if (text[i] != '0') isZero = false;
            ++i;
        }
    };
    mantissa();
    if (i < n && text[i] == '.') {
        ++i;
        mantissa();
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." does not.
    if (!digits) return false;
    // The exponent needs a digit but leaves isZero alone, so "0e5" is zero and "1e-999" is not; no
    // value is computed.
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t start = i;
        while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
        if (i == start) return false;
    }
    while (i < n && blank(i)) ++i;
    return i == n;
}


}  // namespace

// Takes leading spaces, a sign, then decimal digits, or hexadecimal ones after $, x or 0x: " -$10"
// gives -16. Trailing blanks, an empty text and a bare prefix throw ConvertError.
int StrToInt(std::string_view text) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && text[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == n) ThrowNotInteger(text);
    // One above the largest int, 2147483648 for a 32-bit int, because the smallest int has that
    // magnitude.
    constexpr unsigned long long limit =
        static_cast<unsigned long long>(std::numeric_limits<int>::max()) + 1;
    unsigned long long magnitude = 0;
    for (; i < n; ++i) {
        int digit = DigitValue(text[i], base);
        if (digit < 0) ThrowNotInteger(text);
        magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        // Checking after each digit keeps magnitude small enough that the next multiplication
        // cannot overflow.
        if (magnitude > limit) ThrowNotInteger(text);
    }
    // Negates in long long, since the limit itself does not fit an int until the sign is applied.
    if (negative) return static_cast<int>(-static_cast<long long>(magnitude));
    // Without a minus the limit is too large, so "$80000000" throws instead of wrapping to a
    // negative number.
    if (magnitude == limit) ThrowNotInteger(text);
    return static_cast<int>(magnitude);
}

// A nonzero number is true, so "-1", "2" and "0.5" are, and "0.00" is false. Blanks are accepted
// around a number but not around the words.
bool StrToBool(std::string_view text) {
    bool isZero = false;
    if (ReadDecimalNumber(text, isZero)) return !isZero;
    if (EqualsIgnoringCase(text, "True")) return true;
    if (EqualsIgnoringCase(text, "False")) return false;
    throw ConvertError("'" + std::string(text) + "' is not a valid boolean value");
}

std::string BoolToStr(bool value) { return value ? "-1" : "0"; }

const std::string& ListAt(const StringList& list, long long index) {
    if (index < 0 || static_cast<unsigned long long>(index) >= list.size()) throw ListIndexError(index);
    return list[static_cast<std::size_t>(index)];
}

namespace {

bool IsBreakChar(char c) { return c == ' ' || c == '-' || c == '\t'; }

// Bytes from 0x80 up belong to UTF-8 characters and count as letters, so the apostrophe in "l'été"
// is not taken for a quotation mark.
bool IsWordChar(char c) {
    auto u = static_cast<unsigned char>(c);
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || u >= 0x80;
}

}  // namespace

// Marks the allowed breaks first, then cuts each existing line at them, keeping the blank or
// hyphen at the end of its line. "aaa bbb ccc" at 5 becomes "aaa ", "bbb " and "ccc", joined by CR
// LF.
std::string WrapText(std::string_view text, int maxColumn) {
    const std::size_t n = text.size();
    // breakable[i]: a line may end after text[i] (a blank, hyphen or tab outside quotes).
    // An apostrophe between two letters ("don't") is not a quotation mark.
    std::vector<bool> breakable(n, false);
    char quote = 0;
    for (std::size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c == '"' || c == '\'') {
            bool apostrophe = c == '\'' && i > 0 && i + 1 < n && IsWordChar(text[i - 1]) &&
                              IsWordChar(text[i + 1]);
            if (quote == c) quote = 0;
            else if (quote == 0 && !apostrophe) quote = c;
        } else if (c == '\n') {
            quote = 0;  // a quotation never spans lines the text already has
        } else if (quote == 0 && IsBreakChar(c)) {
            breakable[i] = true;
        }
    }
    // Columns count characters, so a UTF-8 sequence counts once.
    auto columns = [&](std::size_t from, std::size_t to) {
        std::size_t count = 0;
        for (std::size_t k = from; k < to; ++k)
            if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) ++count;
        return count;
    };
    const std::size_t width = maxColumn > 0 ? static_cast<std::size_t>(maxColumn) : 1;

    std::string out;
    out.reserve(n + n / 16 + 2);
    std::size_t lineStart = 0;
    while (lineStart < n) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = n;
        // A CR before the line feed is left out of the width but still copied with the line's
        // tail.
        std::size_t contentEnd = lineEnd;
        if (contentEnd > lineStart && text[contentEnd - 1] == '\r') --contentEnd;
        std::size_t start = lineStart;
        while (columns(start, contentEnd) > width) {
            // Last break within the first `width` characters, else the first one after them.
            std::size_t cut = std::string_view::npos;
            std::size_t k = start, col = 0;
            for (; k < contentEnd && col < width; ++k) {
                if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) ++col;
                if (breakable[k]) cut = k;
            }
            // Include the rest of a character that straddles the limit.
            while (k < contentEnd && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) {
                if (breakable[k]) cut = k;
                ++k;
            }
            // A word longer than the width stays whole and the line runs on to the next break:
            // "abcdefgh ij" at 4 gives "abcdefgh " and "ij".
            if (cut == std::string_view::npos) {
                for (; k + 1 < contentEnd; ++k)
                    if (breakable[k]) {
                        cut = k;
                        break;
                    }
            }
            // With no usable break the rest stays on one line; otherwise start moves past cut, so
            // the loop always advances.
            if (cut == std::string_view::npos || cut + 1 >= contentEnd) break;
            out.append(text.substr(start, cut + 1 - start));
            out.append("\r\n");
            start = cut + 1;
        }
        out.append(text.substr(start, lineEnd - start));
        if (lineEnd < n) out += '\n';
        lineStart = lineEnd + 1;
    }
    return out;
}

std::string RemoveSpaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

// Each CR or LF becomes one space, so a CR LF pair leaves two and the length is unchanged.
std::string OneLine(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return line;
}

std::string Printable(std::string_view text, std::size_t limit) {
    std::string out(text.substr(0, limit));
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    if (text.size() > limit) out += "...";
    return out;
}

std::optional<unsigned long> ParseDecimal(std::string_view text, std::size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits || maxDigits > 18) return std::nullopt;
    unsigned long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    return value;
}

// Bytes outside A to Z pass unchanged, so UTF-8 sequences stay intact.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

std::string AsciiUpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && StartsWithIgnoringCase(a, b);
}

// The length test keeps text[i] in range; an empty prefix matches every text.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (AsciiLower(text[i]) != AsciiLower(prefix[i])) return false;
    return true;
}

std::string_view Trim(std::string_view text, std::string_view blanks) {
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::vector<std::string_view> Words(std::string_view text, std::size_t maxWords) {
    std::vector<std::string_view> words;
    std::size_t start = text.find_first_not_of(kBlanksAndLineEnds);
    while (start != std::string_view::npos && words.size() < maxWords) {
        const std::size_t end = text.find_first_of(kBlanksAndLineEnds, start);
        words.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        start = end == std::string_view::npos ? end : text.find_first_not_of(kBlanksAndLineEnds, end);
    }
    return words;
}

}  // namespace corvane
