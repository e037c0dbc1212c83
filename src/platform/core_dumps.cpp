/*
 * Turns core dumps off through two independent kernel settings, ignoring either call's failure.
 */
#include "platform/core_dumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace corvane {

void ForbidCoreDumps() {
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

}  // namespace corvane
