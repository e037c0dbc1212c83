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
    OneLine,           // no control character but TAB (a list line, a header's value)
    Boolean,           // the boolean reading rule
    Port,              // decimal 1 to 65535
    ProviderPosition,  // "-1" or a position in the carrier table
    WebURL,            // empty, or http:// or https:// without control characters
    WebhookMethod,     // one of kWebhookMethods, any letter case; empty means the default
    HeaderLines,       // "Name: value" lines, LF or CR LF between them, no other control character
    PhoneNumber,       // empty, or the 10 digits a carrier gateway takes (core/phone_number.h)
};

// The first control character (C0 or DEL) of a text that is not in `allowed`, named for a
// message ("CR", "LF", "TAB", "NUL", "0x1B"); nothing when there is none. Values that reach a
// header, a URL, a DNS name or a mail header are refused with it: a CR or LF there would start
// a header of its own.
std::optional<std::string> ControlCharacterIn(std::string_view text, std::string_view allowed = {});

// A TCP port: decimal digits only, 1 to 65535.
std::optional<std::uint16_t> ParsePort(std::string_view text);

// Whether a scheme is http or https, in any letter case.
bool IsWebScheme(std::string_view scheme);
// Whether the text starts with http:// or https://, in any letter case.
bool HasWebScheme(std::string_view url);

// The methods a web hook may use, in the order they are offered.
// The same for a stored web hook and a generic:// push target.
inline constexpr std::array<std::string_view, 4> kWebhookMethods{"POST", "PUT", "PATCH", "GET"};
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
    std::string error;              // "header line N is not of the form \"Name: value\"", or holds a control character
};
// The lines of a headers text, LF or CR LF between them. The views point into text.
HeaderLines SplitHeaderLines(std::string_view text);

}  // namespace corvane
