#pragma once
// Which control of a page shows which setting. A binding names a row of the settings table; the
// row's kind says how the control holds it (a boolean in a check box or a switch, a text in an
// edit or a drop-down list), so loading and saving a page is the same few lines for every page.
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/settings_table.h"
#include "protocol/named_values.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QObject;
class QPlainTextEdit;
class QWidget;

namespace corvane {

class OnOffSwitch;

// Settings by row name, each in the text form that travels on the control port ("-1"/"0" for a
// boolean).
using SettingValues = std::map<std::string, std::string, std::less<>>;

// The record's values that a GetSettings list carries.
SettingValues ValuesOfRecord(const TServiceSettings& settings);
// `base` with every record row found in `values` replaced.
TServiceSettings RecordWith(TServiceSettings base, const SettingValues& values);
// The values carried by name, in table order.
NamedValues ValuesByName(const SettingValues& values);
// Every row carried by name: its value in `values`, or empty where the service sent none.
SettingValues ByNameValuesOf(const NamedValues& values);

// Whether the boolean `name` in `values` is on (absent or empty: off).
bool IsOn(const SettingValues& values, std::string_view name);

class SettingBindings {
public:
    // The row's kind must fit the control: a boolean for a check box or a switch, a text for the
    // others. A drop-down list shows a text as the item of that text (ignoring case; the first
    // item when none matches). Throws std::logic_error for a name the table lacks or a misfit.
    void Bind(QLineEdit* edit, std::string_view setting);
    void Bind(QPlainTextEdit* edit, std::string_view setting);
    void Bind(QCheckBox* box, std::string_view setting);
    void Bind(OnOffSwitch* onOff, std::string_view setting);
    void Bind(QComboBox* list, std::string_view setting);
    // A drop-down list whose setting is the position of its item ("-1": none). An empty stored
    // text leaves the selection as it is; a position outside the list selects nothing.
    void BindPosition(QComboBox* list, std::string_view setting);

    // Shows the values; rows absent from `values` keep what they show. Filling a control is not
    // an edit: no `edited` call.
    void Load(const SettingValues& values) const;
    void Save(SettingValues& values) const;
    // The first bound value of `values` that differs from its value in `loaded` and breaks its
    // row's rule (RefusalOf): the reason and the control that shows the value.
    struct BrokenRule {
        std::string reason;
        QWidget* control;
    };
    std::optional<BrokenRule> FirstBrokenRule(const SettingValues& values, const SettingValues& loaded) const;
    // Calls `edited` for every change the user makes to a bound control.
    void OnEdited(QObject* context, const std::function<void()>& edited) const;

private:
    using Control = std::variant<QLineEdit*, QPlainTextEdit*, QCheckBox*, OnOffSwitch*, QComboBox*>;
    struct Binding {
        const SettingRow* row;
        Control control;
        bool position = false;
    };
    void Add(Control control, std::string_view setting, SettingKind kind, bool position = false);

    std::vector<Binding> bindings_;
};

}  // namespace corvane
