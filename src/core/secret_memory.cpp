#include "core/secret_memory.h"

#include <sodium.h>

namespace corvane {

void WipeSecret(std::string& text) noexcept {
    // data() reaches the whole buffer, the short-string one inside the object included.
    sodium_memzero(text.data(), text.capacity());
    text.clear();
}

}  // namespace corvane
