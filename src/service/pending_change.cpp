/*
 * Keeps an unfinished address change as text values under one hive key and reads it back.
 * SavePendingChange writes addresses just for the families that changed, and LoadPendingChange
 * restores the ipv4 and ipv6 flags from the presence of those values. Through Done, a caller can
 * tell which actions have already run.
 */
#include "service/pending_change.h"

#include <algorithm>

#include "core/text_rules.h"

namespace corvane {

namespace {

// Value names under kPendingChangeKey. Only the addresses of the changed families are kept.
constexpr std::string_view kIPv4 = "PublicIPAddress";
constexpr std::string_view kPreviousIPv4 = "PreviousIPAddress";
constexpr std::string_view kIPv6 = "PublicIPv6Address";
constexpr std::string_view kPreviousIPv6 = "PreviousIPv6Address";
constexpr std::string_view kLocal = "LocalIPAddress";
constexpr std::string_view kComputer = "ComputerName";
constexpr std::string_view kDone = "Done";  // action names, comma-separated

RegistryValue Text(std::string_view name, std::string_view text) {
    return {std::string(name), ValueType::REG_SZ, StringValueData(text)};
}

}  // namespace

bool PendingChange::Done(std::string_view action) const {
    return std::find(done.begin(), done.end(), action) != done.end();
}

void SavePendingChange(Hive& hive, const PendingChange& change) {
    std::vector<RegistryValue> values;
    if (change.ipv4) {
        values.push_back(Text(kIPv4, change.publicIPAddress));
        values.push_back(Text(kPreviousIPv4, change.previousIPv4));
    }
    if (change.ipv6) {
        values.push_back(Text(kIPv6, change.publicIPv6Address));
        values.push_back(Text(kPreviousIPv6, change.previousIPv6));
    }
    values.push_back(Text(kLocal, change.localIPAddress));
    values.push_back(Text(kComputer, change.computerName));
    std::string done;
    // The comma goes before each name but the first, so "a" and "b" become "a,b". An action name
    // must not contain a comma, or Split would cut it in two on load.
    for (const std::string& action : change.done) done += (done.empty() ? "" : ",") + action;
    values.push_back(Text(kDone, done));
    // Replacing the whole key keeps a family's values from an earlier change from staying behind
    // and setting its flag on load.
    hive.ReplaceValues(kPendingChangeKey, values);
}

std::optional<PendingChange> LoadPendingChange(const Hive& hive) {
    PendingChange change;
    bool any = false;
    for (const RegistryValue& value : hive.EnumValues(kPendingChangeKey)) {
        const std::string text = StringFromValueData(value.data);
        any = true;
        if (value.name == kIPv4) {
            change.ipv4 = true;
            change.publicIPAddress = text;
        } else if (value.name == kPreviousIPv4) {
            change.previousIPv4 = text;
        } else if (value.name == kIPv6) {
            change.ipv6 = true;
            change.publicIPv6Address = text;
        } else if (value.name == kPreviousIPv6) {
            change.previousIPv6 = text;
        } else if (value.name == kLocal) {
            change.localIPAddress = text;
        } else if (value.name == kComputer) {
            change.computerName = text;
        } else if (value.name == kDone && !text.empty()) {
            // An empty text is skipped, so done stays an empty list, as it was when saved before
            // the first action ran.
            change.done = Split(',', text);
        }
    }
    // Values without an address of either family, such as a computer name alone, count as nothing
    // pending.
    if (!any || (!change.ipv4 && !change.ipv6)) return std::nullopt;
    change.resumed = true;
    return change;
}

void ClearPendingChange(Hive& hive) { hive.ReplaceValues(kPendingChangeKey, {}); }

}  // namespace corvane
