#pragma once
// What the helper does with each request: the exchange it names, answered with its typed result
// (or Failed with the reason the exchange could not be carried out).
#include "helper/helper_messages.h"

namespace corvane::helper {

// The libraries' one-time set-up that reads configuration files, done before confinement.
void PrepareBeforeSandbox();

Message Answer(const Message& request);

}  // namespace corvane::helper
