// The reachability verdict of a service that judges one: a line on the Status page and in the
// tooltip; nothing from a service that does not.
#include <QLabel>
#include <QTest>
#include <ctime>

#include "core/check_report.h"
#include "core/reachability.h"
#include "desktop/main_window.h"
#include "desktop/qt_text.h"
#include "support/window_controls.h"
#include "support/window_on_fake_service.h"

using namespace corvane;
using corvane::test::Control;

// Refreshes one window twice against a fake service: first with a check status that carries no
// verdict, then with the same status and a verdict added. Since nothing else differs, the new line
// can only come from the reachability field. Each reply must be set before the UpdateStatus call
// that is expected to show it.
class ReachabilityLineTest : public QObject {
    Q_OBJECT

private slots:
    void verdictShowsOnThePageAndInTheTooltip() {
        test::WindowOnFakeService h("desk-01");
        h.SetStatus("desk-01", "203.0.113.9", "192.168.1.20");
        const std::time_t now = std::time(nullptr);
        CheckStatus status;
        status.last = CheckReport{now, CheckTrigger::Timer, CheckOutcome::Unchanged, "", "203.0.113.9", ""};
        h.server.SetReply("GetLastCheck", CheckStatusList(status));
        h.Open([] { return true; });
        h.form->UpdateStatus();
        QLabel* line = Control<QLabel>(*h.form, "lblLastCheck");
        QVERIFY(!line->text().contains(QStringLiteral("Reachable")));
        QVERIFY(!h.form->TrayHint().contains(QStringLiteral("Reachable")));

        status.reachability = "cgnat";
        h.server.SetReply("GetLastCheck", CheckStatusList(status));
        h.form->UpdateStatus();
        // Only the start is spelled out here; the rest follows ReachabilityText.
        const QString verdict = ToQString(ReachabilityText(Reachability::Cgnat));
        QVERIFY(verdict.startsWith(QStringLiteral("Reachable from outside: no: your provider shares")));
        // The verdict has to be the last line in both places, but the separators differ: \n on the
        // page, \r\n in the tooltip.
        QVERIFY(line->text().endsWith(QStringLiteral("\n") + verdict));
        QVERIFY(h.form->TrayHint().endsWith(QStringLiteral("\r\n") + verdict));
    }
};

QTEST_MAIN(ReachabilityLineTest)
#include "reachability_line_test.moc"
