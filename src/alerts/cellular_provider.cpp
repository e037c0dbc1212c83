/*
 * Turns reply lines into name and gateway pairs; further fields are ignored, and a reply without
 * entry lines gives an empty list.
 */
#include "alerts/cellular_provider.h"

#include <cstddef>

namespace corvane {

std::vector<TCellularProvider> ParseCellularProviders(const StringList& reply) {
    std::vector<TCellularProvider> providers;
    for (std::size_t i = 1; i < reply.size(); ++i) {
        StringList fields = Split('|', reply[i]);
        providers.push_back(TCellularProvider{ListAt(fields, 0), ListAt(fields, 1)});
    }
    return providers;
}

}  // namespace corvane
