#pragma once
// Base64 (RFC 4648, with padding): mail bodies and headers, HTTP Basic authentication.
#include <string>
#include <string_view>

namespace corvane {

std::string Base64(std::string_view data);

}  // namespace corvane
