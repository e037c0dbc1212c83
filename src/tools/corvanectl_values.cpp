#include "tools/corvanectl_values.h"

#include <algorithm>

#include "core/phone_number.h"
#include "core/errors.h"
#include "core/settings_table.h"
#include "core/text_rules.h"
#include "protocol/control_framing.h"
#include "protocol/named_values.h"
#include "tools/corvanectl_failure.h"

namespace corvanectl {

using corvane::EqualsIgnoringCase;
using corvane::SettingKind;
using corvane::SettingRow;

namespace {

// Points into the table itself, not at a copy, because the loop takes each row by reference;
// SettableSetting hands the same row on to its caller.
const SettingRow* FindIgnoringCase(std::string_view name) {
    for (const SettingRow& row : corvane::kSettingsTable)
        if (EqualsIgnoringCase(row.name, name)) return &row;
    return nullptr;
}

bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal number from first to last, or -1.
long InRange(std::string_view text, long first, long last) {
    // At most nine digits keep the number below 2147483647, so std::stol cannot overflow even
    // where long has 32 bits. Signs and blanks fail AllDigits, so "-1" and "+5" give -1 just as a
    // number out of range does; first must therefore not be negative.
    if (!AllDigits(text) || text.size() > 9) return -1;
    const long number = std::stol(std::string(text));
    return number >= first && number <= last ? number : -1;
}

// Whatever form was typed, the result is BoolToStr's text, so "YES", "1" and "-1" are saved alike.
std::string BooleanText(const SettingRow& row, std::string_view value) {
    for (std::string_view on : {"on", "true", "yes", "1", "-1"})
        if (EqualsIgnoringCase(value, on)) return corvane::BoolToStr(true);
    for (std::string_view off : {"off", "false", "no", "0"})
        if (EqualsIgnoringCase(value, off)) return corvane::BoolToStr(false);
    throw Failure{kBadValue, std::string(row.name) + " is on or off, not '" + std::string(value) + "'"};
}

std::string ProviderText(const SettingRow& row, const std::string& value,
                         const std::vector<corvane::TCellularProvider>& providers) {
    const corvane::SettingContext table{.providerCount = providers.size()};
    if (value == "-1") return value;
    if (!providers.empty() && !corvane::RefusalOf(row, value, table)) return std::to_string(std::stoul(value));
    for (std::size_t k = 0; k < providers.size(); ++k)
        if (EqualsIgnoringCase(providers[k].Name, value)) return std::to_string(k);
    const long count = static_cast<long>(providers.size());
    const std::string positions = count > 0 ? "a position from 0 to " + std::to_string(count - 1) + ", " : "";
    throw Failure{kBadValue, std::string(row.name) + " is -1 (none), " + positions + "or a carrier name, not '" +
                                 value + "'; 'corvanectl providers' lists them"};
}

// The table's rule of the row, with a Failure that says what fits.
void CheckRule(const SettingRow& row, const std::string& value) {
    if (auto refusal = corvane::RefusalOf(row, value)) throw Failure{kBadValue, *refusal};
}

// The method in the letter case the sender uses.
std::string MethodText(const SettingRow& row, const std::string& value) {
    CheckRule(row, value);
    return corvane::AsciiUpperCase(value);
}

// A value that would not fit one line of its list.
void CheckFits(const SettingRow& row, const std::string& value) {
    const std::size_t limit = corvane::control::kMaxLineBytes - 1;
    if (!row.byName) {
        if (value.size() > limit)
            throw Failure{kBadValue, std::string(row.name) + " is longer than " + std::to_string(limit) + " bytes"};
        return;
    }
    try {
        corvane::NamedValueRequest({{std::string(row.name), value}});
    } catch (const corvane::CorvaneError& e) {
        throw Failure{kBadValue, e.what()};
    }
}

}  // namespace

bool IsSettingName(std::string_view name) { return FindIgnoringCase(name) != nullptr; }

bool SpansLines(const SettingRow& row) { return row.rule == corvane::SettingRule::HeaderLines; }

const SettingRow& SettableSetting(std::string_view name) {
    const SettingRow* row = FindIgnoringCase(name);
    if (row == nullptr)
        throw Failure{kUnknownSetting,
                      "unknown setting '" + std::string(name) + "'; 'corvanectl show' lists the settings"};
    if (row->saveSettingsLine || row->byName) return *row;
    if (row->getSettingsLine)
        throw Failure{kUnknownSetting, std::string(row->name) + " is filled in by the service itself"};
    if (row->ownCommands)
        throw Failure{kUnknownSetting, std::string(row->name) + " is set with 'corvanectl notify' or 'corvanectl health'"};
    throw Failure{kUnknownSetting, std::string(row->name) +
                                       " is read from the registry only; set it with corvane-reg "
                                       "(see CorvaneService(8))"};
}

std::string OnOff(bool value) { return value ? "on" : "off"; }

std::string ShownValue(const SettingRow& row, const std::string& text,
                       const std::vector<corvane::TCellularProvider>& providers) {
    if (row.IsSecret()) return text.empty() ? "(not set)" : "(set)";
    if (row.kind == SettingKind::Boolean) {
        if (text.empty()) return OnOff(false);
        try {
            return OnOff(corvane::StrToBool(text));
        } catch (const corvane::ConvertError&) {
            return text;  // as stored; the service reads it as off
        }
    }
    if (row.rule == corvane::SettingRule::ProviderPosition) {
        const long position = InRange(text, 0, static_cast<long>(providers.size()) - 1);
        if (position >= 0) return text + " (" + providers[static_cast<std::size_t>(position)].Name + ")";
    }
    return text;
}

std::string ListText(const SettingRow& row, const std::string& value,
                     const std::vector<corvane::TCellularProvider>& providers) {
    if (row.kind == SettingKind::Boolean) {
        CheckFits(row, value);
        return BooleanText(row, value);
    }
    // Carriers go by name too; the table's rule judges the position they come to.
    if (row.rule == corvane::SettingRule::ProviderPosition) return ProviderText(row, value, providers);
    // Typed as people write numbers: kept as the 10 digits, or refused, never cut.
    if (row.rule == corvane::SettingRule::PhoneNumber) {
        const std::string digits = corvane::PhoneNumberDigits(value);
        CheckRule(row, digits);
        return digits;
    }
    CheckRule(row, value);
    CheckFits(row, value);
    if (row.rule == corvane::SettingRule::WebhookMethod) return MethodText(row, value);
    return value;
}

}  // namespace corvanectl
