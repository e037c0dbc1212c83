/*
 * Moves setting values between controls, the settings record and lists of named values, with a map
 * of texts as the common form. kSettingsTable says which rows belong to the record and which
 * travel by name, and the conversion functions skip the others. SettingBindings holds pairs of
 * control and table row; loading, saving, checking and edit reports walk these pairs in the order
 * they were bound and choose the code for each control type through std::visit.
 */
#include "desktop/setting_bindings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <stdexcept>

#include "desktop/on_off_switch.h"
#include "desktop/qt_text.h"
#include "protocol/named_values.h"

namespace corvane {

namespace {

// Joins several lambdas into one callable, from which std::visit picks the one for the pointer
// type held. A control type without a lambda does not compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

// MatchFixedString ignores case, so "post" finds "POST". A text that is not in the list selects
// the first entry.
void SelectText(QComboBox& list, const std::string& text) {
    const int index = list.findText(ToQString(text), Qt::MatchFixedString);
    list.setCurrentIndex(index >= 0 ? index : 0);
}

// The text is an index counted from 0. An empty one leaves the list alone; one out of range
// selects nothing: with 3 entries "2" is the last and "3" gives -1.
void SelectPosition(QComboBox& list, const std::string& text) {
    if (text.empty()) return;
    const int index = StrToInt(text);
    list.setCurrentIndex(index >= 0 && index < list.count() ? index : -1);
}

}  // namespace

// A missing or an empty value counts as off, and StrToBool is not called for it.
bool IsOn(const SettingValues& values, std::string_view name) {
    const auto found = values.find(name);
    return found != values.end() && !found->second.empty() && StrToBool(found->second);
}

SettingValues ValuesOfRecord(const TServiceSettings& settings) {
    SettingValues values;
    for (const SettingRow& row : kSettingsTable)
        if (row.InRecord() && row.getSettingsLine) values[std::string(row.name)] = SettingText(settings, row);
    return values;
}

// Works on its own copy of the record; a setting without a value in the map keeps what base had.
TServiceSettings RecordWith(TServiceSettings base, const SettingValues& values) {
    for (const SettingRow& row : kSettingsTable) {
        const auto value = values.find(row.name);
        if (row.InRecord() && value != values.end()) StoreSettingText(base, row, value->second);
    }
    return base;
}

// The result follows the order of the table, and a name the table does not have is dropped.
NamedValues ValuesByName(const SettingValues& values) {
    NamedValues named;
    for (const SettingRow& row : kSettingsTable) {
        const auto value = values.find(row.name);
        if (row.byName && value != values.end()) named.emplace_back(std::string(row.name), value->second);
    }
    return named;
}

SettingValues ByNameValuesOf(const NamedValues& values) {
    SettingValues result;
    for (const SettingRow& row : kSettingsTable) {
        if (!row.byName) continue;
        const std::string* value = FindNamedValue(values, row.name);
        // A setting that was not sent gets an empty text instead of no entry, so Load clears its
        // text field rather than leaving the old content there.
        result[std::string(row.name)] = value ? *value : std::string();
    }
    return result;
}

// The kind must fit, because Save writes a fixed kind of text for each control, such as BoolToStr
// for a check box. Both mistakes are programming errors and throw std::logic_error.
void SettingBindings::Add(Control control, std::string_view setting, SettingKind kind, bool position) {
    const SettingRow* row = FindSetting(setting);
    if (row == nullptr) throw std::logic_error("no setting named " + std::string(setting));
    if (row->kind != kind) throw std::logic_error("the control does not fit the setting " + std::string(setting));
    bindings_.push_back({row, control, position});
}

void SettingBindings::Bind(QLineEdit* edit, std::string_view setting) { Add(edit, setting, SettingKind::Text); }
void SettingBindings::Bind(QPlainTextEdit* edit, std::string_view setting) { Add(edit, setting, SettingKind::Text); }
void SettingBindings::Bind(QCheckBox* box, std::string_view setting) { Add(box, setting, SettingKind::Boolean); }
void SettingBindings::Bind(OnOffSwitch* onOff, std::string_view setting) {
    Add(onOff, setting, SettingKind::Boolean);
}
void SettingBindings::Bind(QComboBox* list, std::string_view setting) { Add(list, setting, SettingKind::Text); }
void SettingBindings::BindPosition(QComboBox* list, std::string_view setting) {
    Add(list, setting, SettingKind::Text, true);
}

// A control without an entry in the map is left untouched, so a caller may load just some of the
// settings. Setting a text field to a new text emits textChanged, so a handler connected by
// OnEdited runs during a load too.
void SettingBindings::Load(const SettingValues& values) const {
    for (const Binding& binding : bindings_) {
        const auto found = values.find(binding.row->name);
        if (found == values.end()) continue;
        const std::string& text = found->second;
        // An empty boolean (a value never stored) reads as off.
        const auto flag = [&] { return IsOn(values, binding.row->name); };
        std::visit(Overloaded{
                       [&](QLineEdit* edit) { edit->setText(ToQString(text)); },
                       [&](QPlainTextEdit* edit) { edit->setPlainText(ToQString(text)); },
                       [&](QCheckBox* box) { box->setChecked(flag()); },
                       [&](OnOffSwitch* onOff) { onOff->setOn(flag()); },
                       [&](QComboBox* list) {
                           if (binding.position) SelectPosition(*list, text);
                           else SelectText(*list, text);
                       },
                   },
                   binding.control);
    }
}

// Overwrites the entries of the bound settings and keeps the others, so several sets of bindings
// can save into one map.
void SettingBindings::Save(SettingValues& values) const {
    for (const Binding& binding : bindings_) {
        values[std::string(binding.row->name)] = std::visit(
            Overloaded{
                [](QLineEdit* edit) { return ToStdString(edit->text()); },
                [](QPlainTextEdit* edit) { return ToStdString(edit->toPlainText()); },
                [](QCheckBox* box) { return BoolToStr(box->isChecked()); },
                [](OnOffSwitch* onOff) { return BoolToStr(onOff->isOn()); },
                [&binding](QComboBox* list) {
                    // With nothing selected a list bound by position is saved as "-1", one bound
                    // by text as its current text.
                    return binding.position ? std::to_string(list->currentIndex()) : ToStdString(list->currentText());
                },
            },
            binding.control);
    }
}

std::optional<SettingBindings::BrokenRule> SettingBindings::FirstBrokenRule(const SettingValues& values,
                                                                            const SettingValues& loaded) const {
    for (const Binding& binding : bindings_) {
        const auto value = values.find(binding.row->name);
        if (value == values.end()) continue;
        const auto before = loaded.find(binding.row->name);
        // A value that is the same as when it was loaded is not checked, so an old value that
        // breaks a rule does not stop the user from changing something else. A value with no
        // loaded counterpart is checked.
        if (before != loaded.end() && before->second == value->second) continue;
        if (auto reason = RefusalOf(*binding.row, value->second, {.byLabel = true})) {
            // The lambda turns each control type into QWidget*, since std::visit needs one result
            // type for all of them. The caller gets the control along with the reason.
            return BrokenRule{*reason, std::visit([](auto* control) -> QWidget* { return control; }, binding.control)};
        }
    }
    return std::nullopt;
}

// Connects the controls bound so far, so it has to come after the Bind calls. The connections end
// with context.
void SettingBindings::OnEdited(QObject* context, const std::function<void()>& edited) const {
    for (const Binding& binding : bindings_) {
        std::visit(Overloaded{
                       [&](QLineEdit* edit) { QObject::connect(edit, &QLineEdit::textChanged, context, edited); },
                       [&](QPlainTextEdit* edit) {
                           QObject::connect(edit, &QPlainTextEdit::textChanged, context, edited);
                       },
                       // clicked, not toggled: a box set from code is no edit.
                       [&](QCheckBox* box) { QObject::connect(box, &QCheckBox::clicked, context, edited); },
                       [&](OnOffSwitch* onOff) {
                           QObject::connect(onOff, &OnOffSwitch::stateChanged, context, edited);
                       },
                       // Only the user's choice counts as a change of a drop-down list.
                       [&](QComboBox* list) { QObject::connect(list, &QComboBox::activated, context, edited); },
                   },
                   binding.control);
    }
}

}  // namespace corvane
