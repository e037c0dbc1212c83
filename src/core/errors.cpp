#include "core/errors.h"

namespace corvane {

ListIndexError::ListIndexError(long long index)
    : CorvaneError("List index out of bounds (" + std::to_string(index) + ")") {}

}  // namespace corvane
