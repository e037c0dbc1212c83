#pragma once
// The desktop program's carrier entry and the reading of a GetCellularProviders reply.
#include <string>
#include <vector>

#include "core/text_rules.h"

namespace corvane {

struct TCellularProvider {
    std::string Name;
    std::string Gateway;
};

// Lines 1..L-1 of the reply become entries (line 0 is skipped). A line without "|" has no
// second field: ListIndexError(1), and the whole reply is abandoned.
std::vector<TCellularProvider> ParseCellularProviders(const StringList& reply);

}  // namespace corvane
