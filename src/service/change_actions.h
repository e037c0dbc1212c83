#pragma once
// A change's actions: the channels in their order and the history lines on the check's thread,
// the channels named beside the others on threads of a batch, each noted done in the hive's
// pending change as it ends (service/pending_change.h).
#include <functional>

#include "service/beside_jobs.h"
#include "service/pending_change.h"
#include "service/service_context.h"

namespace corvane {

struct WatchCycleSteps;

// Before a new change is noted pending: an action of an earlier one that still runs notes
// nothing from then on, and the record is the new change's alone.
void BeginChange();

// Runs the actions in order and starts those beside in the batch. What it answers ends the
// change once the batch was waited for (true: every job of it ended): the first error goes on,
// and an action still running goes on alone, noting itself done as it ends.
std::function<void(bool)> StartChangeActions(ServiceContext& context, const WatchCycleSteps& steps,
                                             PendingChange& change, BesideJobs::Batch& batch);

}  // namespace corvane
