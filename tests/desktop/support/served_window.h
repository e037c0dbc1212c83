#pragma once
// The main window against the real service with filled-in settings, shown and activated (so
// focus and keys reach it), on a desktop with a tray.
#include <QList>
#include <QTabWidget>
#include <memory>

#include "desktop/main_window.h"
#include "support/scripted_dialogs.h"
#include "support/service_process.h"
#include "support/window_controls.h"

namespace corvane::test {

struct ServedWindow {
    ServiceProcess service;
    ScriptedDialogs dialogs;
    std::unique_ptr<TFormMain> form;

    ServedWindow() {
        service.SaveSettings(FilledSettings());
        form = std::make_unique<TFormMain>(dialogs, service.ClientOptions());
        form->SetTrayAvailability([] { return true; });
        form->FormCreate();
        form->show();
        form->activateWindow();
    }
    QTabWidget* Pager() const { return Control<QTabWidget>(*form, "AdvOfficePager1"); }
    // The pages the page list shows, in its order.
    QList<QWidget*> Pages() const {
        QList<QWidget*> pages;
        for (int i = 0; i < Pager()->count(); ++i)
            if (Pager()->isTabVisible(i)) pages << Pager()->widget(i);
        return pages;
    }
};

}  // namespace corvane::test
