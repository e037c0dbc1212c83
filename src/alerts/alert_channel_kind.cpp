/*
 * Orders the registered alert channel kinds for sending and looks one up by name, both on top of
 * the plugin registry.
 */
#include "alerts/alert_channel_kind.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace corvane {

std::vector<const AlertChannelKind*> AlertChannelKindsInSendOrder() {
    std::vector<const AlertChannelKind*> kinds = AlertChannelKinds::All();
    // Stable, so kinds that share a sendOrder stay in the order All() gave them.
    std::stable_sort(kinds.begin(), kinds.end(),
                     [](const AlertChannelKind* a, const AlertChannelKind* b) { return a->sendOrder < b->sendOrder; });
    return kinds;
}

const AlertChannelKind& AlertChannelKindNamed(std::string_view name) {
    if (const AlertChannelKind* kind = AlertChannelKinds::Find(name)) return *kind;
    throw std::logic_error("no alert channel is named " + std::string(name));
}

}  // namespace corvane
