#pragma once
// The main window made as the program makes it, against the service `options` names, with
// scripted dialogs; `tray`, where given, says whether the desktop has a system tray.
#include <QTabWidget>
#include <memory>
#include <utility>

#include "desktop/main_window.h"
#include "desktop/system_tray.h"
#include "support/scripted_dialogs.h"
#include "support/window_controls.h"

namespace corvane::test {

struct WindowUnderTest {
    ScriptedDialogs dialogs;
    std::unique_ptr<TFormMain> form;

    explicit WindowUnderTest(ControlClientOptions options, TrayAvailability tray = {}) {
        form = std::make_unique<TFormMain>(dialogs, options);
        if (tray) form->SetTrayAvailability(std::move(tray));
        form->FormCreate();
    }
    // The page chosen in the page list, as a click on its tab does.
    TFormMain& OnPage(const char* page) {
        Control<QTabWidget>(*form, "AdvOfficePager1")->setCurrentWidget(Control<QWidget>(*form, page));
        return *form;
    }
};

}  // namespace corvane::test
