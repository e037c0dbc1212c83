#pragma once
// UTF-8 checks for texts that leave the system in formats that demand it (JSON, metrics).
#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

// Length of the valid UTF-8 sequence that starts at text[pos] (1 for ASCII), 0 when the bytes
// there are not one: overlong forms, surrogates and values past U+10FFFF included.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos);

// The text with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string WithValidUtf8(std::string_view text);

}  // namespace corvane
