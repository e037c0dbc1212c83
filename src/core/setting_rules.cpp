/*
 * Checks and splits the texts that settings hold: ports, web addresses, web hook methods and
 * header lines. The functions keep no state and report a bad value through their result, as
 * nullopt, false or an error text. SplitHeaderLines builds on ControlCharacterIn and IsTokenChar.
 */
#include "core/setting_rules.h"

#include <algorithm>

#include "core/text_rules.h"

namespace corvane {

namespace {

bool IsTokenChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Plain ASCII ranges, so the process's locale cannot widen what a header name may hold.
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

std::optional<std::string> ControlCharacterIn(std::string_view text, std::string_view allowed) {
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and look like control
        // characters; unsigned, UTF-8 text passes.
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 0x20 && u != 0x7F) || allowed.find(c) != std::string_view::npos) continue;
        switch (u) {
        case '\0': return "NUL";
        case '\t': return "TAB";
        case '\n': return "LF";
        case '\r': return "CR";
        default: {
            static constexpr char kHex[] = "0123456789ABCDEF";
            // One digit for each half of the byte: 0x1B gives 1 and 11, hence "0x1B".
            return std::string("0x") + kHex[u >> 4] + kHex[u & 0x0F];
        }
        }
    }
    return std::nullopt;
}

std::optional<std::uint16_t> ParsePort(std::string_view text) {
    const auto port = ParseDecimal(text, 5);
    // The range is tested before the cast, which would turn 65536 into 0.
    if (!port || *port < 1 || *port > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(*port);
}

bool IsWebScheme(std::string_view scheme) {
    return EqualsIgnoringCase(scheme, "http") || EqualsIgnoringCase(scheme, "https");
}

bool HasWebScheme(std::string_view url) {
    const auto end = url.find("://");
    return end != std::string_view::npos && IsWebScheme(url.substr(0, end));
}

bool IsWebhookMethod(std::string_view method) {
    return std::any_of(kWebhookMethods.begin(), kWebhookMethods.end(),
                       [&](std::string_view known) { return EqualsIgnoringCase(known, method); });
}

std::string WebhookMethodNames(std::string_view lastJoin) {
    std::string names;
    for (std::size_t i = 0; i < kWebhookMethods.size(); ++i) {
        // The last joiner goes only before the final name: " or " gives "POST, PUT, PATCH or GET".
        if (i > 0) names += i + 1 == kWebhookMethods.size() ? lastJoin : std::string_view(", ");
        names += kWebhookMethods[i];
    }
    return names;
}

HeaderLines SplitHeaderLines(std::string_view text) {
    HeaderLines parsed;
    int number = 0;
    for (std::size_t start = 0; start < text.size();) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Blank lines are counted too, so the number in an error matches the line the user sees.
        ++number;
        // Only the CR that ends the line is dropped; one further inside is left for the control
        // character test.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (TrimBlanks(line).empty()) continue;
        // A bare CR would end the header for some servers and start one of the sender's making.
        if (const auto control = ControlCharacterIn(line, "\t")) {
            parsed.error = "header line " + std::to_string(number) + " holds a control character (" + *control + ")";
            return parsed;
        }
        const auto colon = line.find(':');
        const std::string_view name = colon == std::string_view::npos ? std::string_view{} : line.substr(0, colon);
        // A missing colon gives an empty name and stops here, so colon + 1 below is a real
        // position. "X-A : 1" fails too, as a blank is no token character.
        if (name.empty() || !std::all_of(name.begin(), name.end(), IsTokenChar)) {
            parsed.error = "header line " + std::to_string(number) + " is not of the form \"Name: value\"";
            return parsed;
        }
        parsed.lines.push_back({name, TrimBlanks(line.substr(colon + 1))});
    }
    return parsed;
}

}  // namespace corvane
