#pragma once
// The fleet metrics file, brought up to date after every check. Its name is read from
// SOFTWARE\Corvane at each check, so a change takes effect at the next one.
#include <string>

#include "service/service_context.h"

namespace corvane {

// Notes the end of a check and rewrites the file named by MetricsFile (nothing when it is
// empty). Never raises: a file that cannot be written is one warning in the event log.
void UpdateMetricsFile(ServiceContext& context);

}  // namespace corvane
