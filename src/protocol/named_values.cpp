/*
 * Turns pairs of name and value into the counted-list lines of the named-settings commands and
 * back, and checks a pair before it is saved. Escaping keeps a value with line breaks on one line,
 * and unescaping restores it exactly. The two writers part ways at a line over the limit: the
 * reply is cut, the request throws. One bad line makes the reader throw, so its caller gets no
 * pairs at all.
 */
#include "protocol/named_values.h"

#include <algorithm>

#include "core/errors.h"
#include "protocol/control_framing.h"

namespace corvane {

// 16,382 + 2 = 16,384. EncodeLine cuts an overlong text to 16,383 bytes, one more than is allowed
// here, so the reader can still tell that it was cut.
static_assert(kMaxNamedValueLine + 2 == control::kMaxLineBytes);

namespace {

std::string Escape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

// Error texts name the setting, never its value: a value may hold a token and the text goes to
// the event log.
std::string Unescape(std::string_view text, std::string_view name) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A backslash at the very end gives NUL here, which matches no escape and throws like an
        // unknown one.
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        switch (next) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: throw CorvaneError("Bad escape in the value of '" + std::string(name) + "'");
        }
        ++i;
    }
    return out;
}

std::string TooLong(std::string_view name) {
    return "The value of '" + std::string(name) + "' is too long: at most " + std::to_string(kMaxNamedValueLine) +
           " bytes with its name, each line break and backslash counted twice";
}

// Cut to the limit, never between a backslash and the character it escapes.
std::string CutAfterWholeEscape(std::string line, std::size_t valueStart) {
    if (line.size() <= kMaxNamedValueLine) return line;
    std::size_t end = valueStart;
    while (end < kMaxNamedValueLine) {
        // An escape takes two bytes and is kept or dropped whole: with end at 16,381 and a
        // backslash there, 16,383 passes the limit, so the line ends at 16,381 bytes.
        const std::size_t step = line[end] == '\\' ? 2 : 1;
        if (end + step > kMaxNamedValueLine) break;
        end += step;
    }
    line.resize(std::max(end, std::min(valueStart, kMaxNamedValueLine)));
    return line;
}

}  // namespace

StringList NamedValueList(const NamedValues& values) {
    StringList list{std::to_string(values.size())};
    for (const auto& [name, value] : values) list.push_back(CutAfterWholeEscape(name + "=" + Escape(value), name.size() + 1));
    return list;
}

StringList NamedValueRequest(const NamedValues& values) {
    StringList list{std::to_string(values.size())};
    for (const auto& [name, value] : values) {
        list.push_back(name + "=" + Escape(value));
        if (list.back().size() > kMaxNamedValueLine) throw CorvaneError(TooLong(name));
    }
    return list;
}

NamedValues ReadNamedValueList(const StringList& list) {
    NamedValues values;
    for (std::size_t i = 1; i < list.size(); ++i) {
        const std::string& line = list[i];
        const auto equals = line.find('=');
        if (equals == std::string::npos || equals == 0) {
            throw CorvaneError("Setting line " + std::to_string(i) + " is not of the form Name=value");
        }
        std::string name = line.substr(0, equals);
        // Checked before unescaping, so a line cut in the middle of an escape is reported as too
        // long, not as a bad escape.
        if (line.size() > kMaxNamedValueLine) throw CorvaneError(TooLong(name));
        std::string value = Unescape(std::string_view(line).substr(equals + 1), name);
        values.emplace_back(std::move(name), std::move(value));
    }
    return values;
}

const SettingRow& NamedSettingToSave(std::string_view name, std::string_view value) {
    const SettingRow* row = FindSetting(name);
    if (row == nullptr || !row->byName) {
        throw ConvertError("'" + std::string(name) + "' is not a setting that can be saved by name");
    }
    // Called for its throw on a text that is no boolean; the converted value is not needed.
    if (row->kind == SettingKind::Boolean) StrToBool(value);
    return *row;
}

// The reader keeps duplicate names, and the first match wins here. The pointer leads into values,
// so it is valid only while that vector lives unchanged.
const std::string* FindNamedValue(const NamedValues& values, std::string_view name) {
    for (const auto& [key, value] : values) {
        if (key == name) return &value;
    }
    return nullptr;
}

}  // namespace corvane
