#pragma once
// The service's memory holds decrypted passwords and tokens while it uses them: it is never
// written to a core file, and no other process of the same user may read it.

namespace corvane {

// Marks this process not dumpable (which also keeps debuggers of its user out) and sets its
// core size limit to 0, for a core handler that ignores the mark. Best effort: a sandbox that
// forbids the limit still leaves the mark.
void ForbidCoreDumps();

}  // namespace corvane
