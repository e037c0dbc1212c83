/*
 * Builds the out-of-bounds text from the index and reads any caught exception's text by rethrowing
 * it into typed handlers.
 */
#include "core/errors.h"

namespace corvane {

ListIndexError::ListIndexError(long long index)
    : CorvaneError("List index out of bounds (" + std::to_string(index) + ")") {}

std::string ErrorMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

}  // namespace corvane
