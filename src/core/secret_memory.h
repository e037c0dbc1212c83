#pragma once
// Decrypted secrets are kept only while they are used: whoever holds one wipes it when done,
// so neither a core dump nor memory handed out again later still holds it.
#include <string>

namespace corvane {

// Overwrites the whole buffer of text (its capacity, not only its length) and empties it.
void WipeSecret(std::string& text) noexcept;

}  // namespace corvane
