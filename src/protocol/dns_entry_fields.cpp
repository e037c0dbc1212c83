#include "protocol/dns_entry_fields.h"

#include "core/text_rules.h"

namespace corvane::dns {

namespace {

constexpr std::array<std::string_view, 3> kSecretValues{value::kPassword, value::kToken, value::kKeySecret};
constexpr std::array<std::string_view, 4> kStateValues{value::kLastAddress, value::kLastIPv6Address,
                                                       value::kLastUpdate, value::kLastResult};

template <std::size_t N>
bool OneOf(std::string_view name, const std::array<std::string_view, N>& names) {
    for (const auto known : names) {
        if (EqualsIgnoringCase(name, known)) return true;
    }
    return false;
}

}  // namespace

bool IsSecretDnsValue(std::string_view name) { return OneOf(name, kSecretValues); }

bool IsStateDnsValue(std::string_view name) { return OneOf(name, kStateValues); }
bool IsNumberDnsValue(std::string_view name) { return OneOf(name, kNumberValues); }
bool IsTextDnsValue(std::string_view name) { return OneOf(name, kTextValues); }

}  // namespace corvane::dns
