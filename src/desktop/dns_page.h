#pragma once
// The DNS page: the names the service keeps pointing at this address, with what became of each,
// added and edited through a form per protocol, removed and updated at once. Each action is one
// control command, asked when the page comes on screen; an older service closes them, and the
// page then says it does not support DNS updates.
#include <chrono>
#include <functional>
#include <optional>

#include "desktop/settings_page.h"
#include "protocol/control_client.h"
#include "protocol/dns_entry_list.h"

class QLabel;
class QPushButton;
class QShowEvent;
class QTreeWidget;

namespace corvane {

class UserDialogs;

class DnsPage : public SettingsPage {
    Q_OBJECT
public:
    explicit DnsPage(QWidget* parent = nullptr);

    // Where the commands go and where questions and results are shown; before this the page
    // stays empty.
    void Attach(UserDialogs& dialogs, const ControlClientOptions& options);
    // Reads the entries again from the service.
    void Refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void AddClicked();
    void EditClicked();
    void RemoveClicked();
    void UpdateClicked();
    // Sends one request; false when it failed (the user was told why). Without a time-out of
    // its own it waits as long as any command does.
    bool Send(const NamedValues& request, const QString& failure,
              std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // Runs a command; an older service's close turns the page off; false when it failed.
    bool Ask(const std::function<void(ControlClient&)>& command, const QString& failure,
             std::optional<std::chrono::milliseconds> timeout);
    void ShowUnsupported();
    void SelectionChanged();
    const dns::ListedEntry* Chosen() const;
    void Choose(const std::string& name);

    UserDialogs* dialogs_ = nullptr;
    ControlClientOptions options_;
    bool supported_ = true;
    std::vector<dns::ListedEntry> entries_;

    QLabel *lblDnsHeading = nullptr, *lblDnsDescription = nullptr, *lblDnsUnsupported = nullptr;
    QTreeWidget* lstDnsEntries = nullptr;
    QPushButton *btnAddDnsEntry = nullptr, *btnEditDnsEntry = nullptr, *btnRemoveDnsEntry = nullptr,
                *btnUpdateDnsEntry = nullptr;
};

}  // namespace corvane
