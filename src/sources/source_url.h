#pragma once
// A source URL: scheme://host[:port]/path?key=value&..., with [v6] hosts. Small on purpose:
// sources name a server and a few options, never a login.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

struct SourceUrl {
    std::string text;    // as written
    std::string scheme;  // lower case
    std::string host;    // without brackets; may be empty ("router://")
    std::optional<std::uint16_t> port;
    std::string path;    // from the slash on, without the query
    std::map<std::string, std::string> query;

    std::string Option(const std::string& key, const std::string& otherwise = {}) const {
        const auto it = query.find(key);
        return it == query.end() ? otherwise : it->second;
    }
};

// Throws std::invalid_argument naming what is wrong.
SourceUrl ParseSourceUrl(std::string_view text);

}  // namespace corvane
