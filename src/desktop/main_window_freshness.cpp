// Settings the service changed while the window showed them: the window follows them when it is
// shown or activated, and a save over such a change asks first, naming the fields.
#include <QPushButton>
#include <algorithm>

#include "desktop/main_window.h"
#include "desktop/qt_text.h"
#include "desktop/settings_merge.h"
#include "protocol/named_values.h"

namespace corvane {

namespace {
const QString kChangedCaption = QStringLiteral("Settings Changed");
}  // namespace

std::optional<TFormMain::ServiceSettingsNow> TFormMain::ReadServiceSettings() {
    try {
        ServiceSettingsNow now;
        now.record = loadedSettings_;
        ReadList(ControlClient(clientOptions_).GetSettings(), SettingsList::GetSettings, now.record);
        now.values = ValuesOfRecord(now.record);
        if (namedLoaded_ && namedSupported_) {
            now.named = ByNameValuesOf(ControlClient(clientOptions_).GetNamedSettings());
            now.values.insert(now.named.begin(), now.named.end());
        }
        return now;
    } catch (const CorvaneError&) {
        return std::nullopt;   // not reachable now: the window keeps what it shows
    }
}

SettingValues TFormMain::LoadedValues() const {
    SettingValues loaded = ValuesOfRecord(loadedSettings_);
    if (namedLoaded_ && namedSupported_) loaded.insert(loadedNamed_.begin(), loadedNamed_.end());
    return loaded;
}

std::vector<std::string> TFormMain::TakeServiceChanges(const ServiceSettingsNow& now) {
    const SettingValues shown = EditedValues();
    ServiceChanges changes = ChangesSinceRead(LoadedValues(), shown, now.values);
    if (!changes.takeFromService.empty()) {
        LoadPages(changes.takeFromService);
        ShowTrayIconAsChosen();
    }
    // The base is now what the service holds; edits over its changes are remembered, since
    // against the new base they no longer look like conflicts.
    loadedSettings_ = now.record;
    if (namedLoaded_ && namedSupported_) loadedNamed_ = now.named;
    for (std::string& name : changes.conflicts)
        if (std::find(editsOverChanges_.begin(), editsOverChanges_.end(), name) == editsOverChanges_.end())
            editsOverChanges_.push_back(std::move(name));
    // Those the user has since set to the service's value are no conflict any more.
    std::erase_if(editsOverChanges_, [&](const std::string& name) {
        const auto edit = shown.find(name);
        const auto held = now.values.find(name);
        return edit == shown.end() || held == now.values.end() || edit->second == held->second;
    });
    return editsOverChanges_;
}

void TFormMain::FollowServiceSettings() {
    if (Loading || waitingForService_ || quitRequested_ || settingsExchange_) return;
    settingsExchange_ = true;
    if (const auto now = ReadServiceSettings()) TakeServiceChanges(*now);
    settingsExchange_ = false;
}

bool TFormMain::SettleServiceChanges() {
    const auto now = ReadServiceSettings();
    if (!now) return true;   // the save itself will tell that the service is not there
    const std::vector<std::string> conflicts = TakeServiceChanges(*now);
    if (conflicts.empty()) return true;
    const QString text = QStringLiteral("The Corvane Service's settings were changed since this window read them: ") +
                         ToQString(FieldNames(conflicts)) +
                         QStringLiteral(".\n\nOverwrite them with what this window shows? No shows the service's "
                                        "values in their place and saves nothing.");
    if (dialogs_.AskYesNo(kChangedCaption, text, UserDialogs::Icon::Question)) {
        editsOverChanges_.clear();
        return true;
    }
    SettingValues theirs;
    for (const std::string& name : conflicts) theirs[name] = now->values.at(name);
    LoadPages(theirs);
    ShowTrayIconAsChosen();
    editsOverChanges_.clear();
    btnApply->setEnabled(EditedValues() != LoadedValues());
    return false;
}

}  // namespace corvane
