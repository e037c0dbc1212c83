/*
 * Moves settings between the record, their text form and the control lists, and judges whether a
 * text may be saved. Each function works from the rows of kSettingsTable: a row's member pointer
 * picks the field, its rule picks the check and its line numbers give the place in a list.
 * BuildList and ReadList go through SettingText and StoreSettingText, so the boolean conversion is
 * in one place. Checking and storing are separate: StoreSettingText does not call RefusalOf, so a
 * caller that wants a value judged asks first.
 */
#include "core/settings_table.h"

#include <exception>

#include "core/phone_number.h"

namespace corvane {

namespace {

// One search for both field types: `member` says which of the row's two member pointers to
// compare. The field must not be null, because it would match the first row that leaves that
// pointer unset.
template <class T>
const SettingRow* FindByField(T TServiceSettings::*field, T TServiceSettings::*SettingRow::*member) {
    for (const SettingRow& row : kSettingsTable)
        if (row.*member == field) return &row;
    return nullptr;
}

std::string Named(const SettingRow& row, std::string_view what, const SettingContext& context) {
    return std::string(context.byLabel ? row.Label() : row.name) + " " + std::string(what);
}

// "-1", or a position from 0 on; below `count` when there is a table to judge it by.
bool IsProviderPosition(std::string_view text, std::size_t count) {
    if (text == "-1") return true;
    const auto position = ParseDecimal(text, 9);
    // With 5 carriers "4" passes and "5" does not; with a count of 0 the upper bound is not
    // applied.
    return position && (count == 0 || *position < count);
}

std::optional<std::string> RuleRefusal(const SettingRow& row, std::string_view text, const SettingContext& context) {
    // Only the port, position and web hook method refusals quote the value. No secret row has one
    // of these rules, and none may get one, or its value would show in the message.
    const auto quoted = [&] { return "'" + std::string(text) + "'"; };
    switch (row.rule) {
        case SettingRule::Any: return std::nullopt;
        case SettingRule::OneLine:
            // Tested apart from the other control characters to give a plainer message than "CR"
            // or "LF".
            if (text.find_first_of("\r\n") != std::string_view::npos) return Named(row, "cannot hold a line break", context);
            if (const auto control = ControlCharacterIn(text, "\t"))
                return Named(row, "cannot hold a control character (" + *control + ")", context);
            return std::nullopt;
        case SettingRule::Boolean:
            try {
                StrToBool(text);
                return std::nullopt;
            } catch (const std::exception& e) {
                // The conversion's own message becomes the refusal, without the setting's name or
                // label.
                return std::string(e.what());
            }
        case SettingRule::Port:
            // A blank port is refused here although a blank stored one loads as "25". This text
            // uses the label whatever the context says.
            if (text.empty()) return "The " + std::string(row.Label()) + " cannot be blank.";
            if (ParsePort(text)) return std::nullopt;
            return Named(row, "is a port number from 1 to 65535, not " + quoted(), context);
        case SettingRule::ProviderPosition: {
            if (IsProviderPosition(text, context.providerCount)) return std::nullopt;
            // The subtraction is made only for a count above 0, since the unsigned 0 - 1 would
            // wrap to a huge number. 5 carriers give "from 0 to 4".
            const std::string positions = context.providerCount > 0
                                              ? "a position from 0 to " + std::to_string(context.providerCount - 1)
                                              : "a position";
            return Named(row, "is -1 (none) or " + positions + " in the carrier table, not " + quoted(), context);
        }
        case SettingRule::WebURL:
            // No character is excepted here, so a TAB is refused too, unlike in a one-line text.
            if (text.empty() || (HasWebScheme(text) && !ControlCharacterIn(text))) return std::nullopt;
            return Named(row, "starts with http:// or https://", context);
        case SettingRule::WebhookMethod:
            if (text.empty() || IsWebhookMethod(text)) return std::nullopt;
            return Named(row, "is " + WebhookMethodNames(" or ") + ", not " + quoted(), context);
        case SettingRule::PhoneNumber: return PhoneNumberProblem(text);
        case SettingRule::HeaderLines: {
            const HeaderLines lines = SplitHeaderLines(text);
            if (lines.error.empty()) return std::nullopt;
            return std::string(context.byLabel ? row.Label() : row.name) + ": " + lines.error;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> RefusalOf(const SettingRow& row, std::string_view text, const SettingContext& context) {
    // Done ahead of the rules so that it also holds for SettingRule::Any, which accepts everything
    // else.
    if (text.find('\0') != std::string_view::npos) return Named(row, "cannot hold a NUL byte", context);
    return RuleRefusal(row, text, context);
}

const SettingRow* FindSetting(std::string TServiceSettings::*field) { return FindByField(field, &SettingRow::text); }
const SettingRow* FindSetting(bool TServiceSettings::*field) { return FindByField(field, &SettingRow::flag); }

bool IsSecretRegistryValue(std::string_view name) {
    for (const SettingRow& row : kSettingsTable)
        if (row.IsSecret() && EqualsIgnoringCase(row.registryValue, name)) return true;
    return false;
}

TServiceSettings InitialServiceSettings() {
    TServiceSettings settings;
    // Rows outside the record pass through without effect, so the whole table can be walked.
    for (const SettingRow& row : kSettingsTable) StoreSettingText(settings, row, row.initial);
    return settings;
}

std::string SettingText(const TServiceSettings& settings, const SettingRow& row) {
    if (row.flag) return BoolToStr(settings.*row.flag);
    if (row.text) return settings.*row.text;
    return {};
}

void StoreSettingText(TServiceSettings& settings, const SettingRow& row, std::string_view text) {
    // StrToBool runs before the assignment, so when it throws the field keeps its old value.
    if (row.flag) settings.*row.flag = StrToBool(text);
    else if (row.text) settings.*row.text = std::string(text);
}

StringList BuildList(const TServiceSettings& settings, SettingsList list) {
    const int count = ValueLineCount(list);
    StringList lines(static_cast<std::size_t>(count) + 1);
    lines[0] = std::to_string(count);
    for (const SettingRow& row : kSettingsTable)
        if (auto line = row.LineIn(list)) lines[static_cast<std::size_t>(*line)] = SettingText(settings, row);
    return lines;
}

void ReadList(const StringList& lines, SettingsList list, TServiceSettings& into) {
    // RowAtLine cannot return nullptr here, since the lines run from 1 to the count without a gap.
    // A throw leaves the record partly updated, so a caller that needs all or nothing reads into a
    // copy.
    for (int line = 1; line <= ValueLineCount(list); ++line)
        StoreSettingText(into, *RowAtLine(list, line), ListAt(lines, line));
}

}  // namespace corvane
