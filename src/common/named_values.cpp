#include "common/named_values.h"

#include "common/errors.h"

namespace corvane {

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

std::string Unescape(std::string_view text, std::string_view line) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        switch (next) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: throw CorvaneError("Bad escape in the setting line '" + std::string(line) + "'");
        }
        ++i;
    }
    return out;
}

}  // namespace

StringList NamedValueList(const NamedValues& values) {
    StringList list{std::to_string(values.size())};
    for (const auto& [name, value] : values) list.push_back(name + "=" + Escape(value));
    return list;
}

NamedValues ReadNamedValueList(const StringList& list) {
    NamedValues values;
    for (std::size_t i = 1; i < list.size(); ++i) {
        const std::string& line = list[i];
        const auto equals = line.find('=');
        if (equals == std::string::npos || equals == 0) {
            throw CorvaneError("The setting line '" + line + "' is not of the form Name=value");
        }
        values.emplace_back(line.substr(0, equals), Unescape(std::string_view(line).substr(equals + 1), line));
    }
    return values;
}

const std::string* FindNamedValue(const NamedValues& values, std::string_view name) {
    for (const auto& [key, value] : values) {
        if (key == name) return &value;
    }
    return nullptr;
}

}  // namespace corvane
