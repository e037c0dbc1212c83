#pragma once
// The rules a setting's value must keep to: each one written once, for the service's checked
// saves, corvanectl and the desktop program alike, and for the places that read such values.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// What a row's value must be (the row names its rule in the settings table). Every rule also
// refuses a NUL, which the hive would cut the value at.
enum class SettingRule {
    Any,               // any text
    OneLine,           // no CR or LF (a list line, a header's value)
    Boolean,           // the boolean reading rule
    Port,              // decimal 1 to 65535
    ProviderPosition,  // "-1" or a position in the carrier table
    WebURL,            // empty, or http:// or https://
    WebhookMethod,     // one of kWebhookMethods, any letter case; empty means the default
    HeaderLines,       // "Name: value" lines
    PhoneNumber,       // empty, or the 10 digits a carrier gateway takes (core/phone_number.h)
};

// A TCP port: decimal digits only, 1 to 65535.
std::optional<std::uint16_t> ParsePort(std::string_view text);

// Whether a scheme is http or https, in any letter case.
bool IsWebScheme(std::string_view scheme);
// Whether the text starts with http:// or https://, in any letter case.
bool HasWebScheme(std::string_view url);

// The methods a web hook may use, in the order they are offered.
inline constexpr std::array<std::string_view, 3> kWebhookMethods{"POST", "PUT", "GET"};
bool IsWebhookMethod(std::string_view method);  // any letter case
// "POST, PUT" + lastJoin + "GET", e.g. " or ".
std::string WebhookMethodNames(std::string_view lastJoin);

// A header line split into its name (an HTTP token) and its value without blanks around it.
struct HeaderLine {
    std::string_view name;
    std::string_view value;
};
struct HeaderLines {
    std::vector<HeaderLine> lines;  // blank lines skipped; those before an error
    std::string error;              // "header line N is not of the form \"Name: value\""
};
// The lines of a headers text, LF or CR LF between them. The views point into text.
HeaderLines SplitHeaderLines(std::string_view text);

}  // namespace corvane
