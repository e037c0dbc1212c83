#pragma once
// The main window against a stand-in service that holds filled-in settings for `computer` (with
// `publicIP` as the address last seen) and one carrier; the window is made by Open, once the test
// has set the replies it needs, on a desktop whose tray `tray` tells of where given.
#include <QTest>
#include <memory>
#include <string>
#include <utility>

#include "desktop/main_window.h"
#include "desktop/system_tray.h"
#include "support/fake_control_server.h"
#include "support/scripted_dialogs.h"
#include "support/service_process.h"

namespace corvane::test {

struct WindowOnFakeService {
    FakeControlServer server;
    ScriptedDialogs dialogs;
    std::unique_ptr<TFormMain> form;

    explicit WindowOnFakeService(const std::string& computer, const std::string& publicIP = "198.51.100.1") {
        server.SetReply("GetCellularProviders", {"0", "Alpha|a.example"});
        server.SetReply("GetSettings", FakeControlServer::SettingsReply(computer, publicIP, "10.0.0.1", FilledSettings()));
    }
    void SetStatus(const std::string& computer, const std::string& publicIP, const std::string& localIP) {
        server.SetReply("UpdateStatus", {"3", computer, publicIP, localIP});
    }
    void Open(TrayAvailability tray = {}) {
        form = std::make_unique<TFormMain>(dialogs, server.ClientOptions());
        if (tray) form->SetTrayAvailability(std::move(tray));
        form->FormCreate();
    }
    bool Show() {
        form->show();
        return QTest::qWaitForWindowExposed(form.get());
    }
};

}  // namespace corvane::test
