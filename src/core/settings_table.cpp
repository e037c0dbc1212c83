/*
 * Moves values between the settings record and its text lists by walking kSettingsTable, whose
 * rows hold pointers to the record's members. SettingText and StoreSettingText convert one field;
 * BuildList and ReadList apply them to a whole list, and InitialServiceSettings stores the table's
 * initial texts the same way.
 */
#include "core/settings_table.h"

namespace corvane {

namespace {

// member picks which pointer of the row to compare, so one search serves text and flag fields.
template <class T>
const SettingRow* FindByField(T TServiceSettings::*field, T TServiceSettings::*SettingRow::*member) {
    for (const SettingRow& row : kSettingsTable)
        if (row.*member == field) return &row;
    return nullptr;
}

}  // namespace

const SettingRow* FindSetting(std::string TServiceSettings::*field) { return FindByField(field, &SettingRow::text); }
const SettingRow* FindSetting(bool TServiceSettings::*field) { return FindByField(field, &SettingRow::flag); }

bool IsSecretRegistryValue(std::string_view name) {
    for (const SettingRow& row : kSettingsTable)
        if (row.secret && EqualsIgnoringCase(row.registryValue, name)) return true;
    return false;
}

TServiceSettings InitialServiceSettings() {
    TServiceSettings settings;
    for (const SettingRow& row : kSettingsTable) StoreSettingText(settings, row, row.initial);
    return settings;
}

std::string SettingText(const TServiceSettings& settings, const SettingRow& row) {
    if (row.flag) return BoolToStr(settings.*row.flag);
    if (row.text) return settings.*row.text;
    return {};
}

void StoreSettingText(TServiceSettings& settings, const SettingRow& row, std::string_view text) {
    if (row.flag) settings.*row.flag = StrToBool(text);
    else if (row.text) settings.*row.text = std::string(text);
}

StringList BuildList(const TServiceSettings& settings, SettingsList list) {
    const int count = ValueLineCount(list);
    StringList lines(static_cast<std::size_t>(count) + 1);
    lines[0] = std::to_string(count);
    // Lines run from 1 to count without gaps, as the header's static_asserts check, so the index
    // fits: GetSettings gives 22 entries, the first "21".
    for (const SettingRow& row : kSettingsTable)
        if (auto line = row.LineIn(list)) lines[static_cast<std::size_t>(*line)] = SettingText(settings, row);
    return lines;
}

void ReadList(const StringList& lines, SettingsList list, TServiceSettings& into) {
    // The same check means RowAtLine finds a row for each line here, so its result is dereferenced
    // untested.
    for (int line = 1; line <= ValueLineCount(list); ++line)
        StoreSettingText(into, *RowAtLine(list, line), ListAt(lines, line));
}

}  // namespace corvane
