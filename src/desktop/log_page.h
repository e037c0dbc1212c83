#pragma once
// The History Log page: the service's record of address changes.
#include <vector>

#include "core/text_rules.h"
#include "desktop/history_timeline_model.h"
#include "desktop/print_list_view.h"
#include "desktop/settings_page.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace corvane {

class LogPage : public SettingsPage {
    Q_OBJECT
public:
    explicit LogPage(QWidget* parent = nullptr);

    void ShowRows(const std::vector<StringList>& rows);
    void Clear();
    // Cleared rows wait aside until the window closes: the line that says so, with Undo.
    void SetClearPending(bool pending);
    ListViewData Rows() const;   // as shown, for printing
    const Timeline& ShownTimeline() const;   // the time line above the list, for printing

signals:
    void clearRequested();
    void undoClearRequested();
    void printRequested();

private:
    // The date and public address columns as wide as their widest text; the last takes the rest.
    void FitColumns();

    QLabel *Label13 = nullptr, *Label14 = nullptr;
    QTreeWidget* lvLog = nullptr;
    class HistoryTimeline* timeline = nullptr;
    QPushButton *btnClearLog = nullptr, *btnPrintLog = nullptr;
    QWidget* clearedBar = nullptr;
    QLabel* lblCleared = nullptr;
    QPushButton* btnUndoClear = nullptr;
};

}  // namespace corvane
