// The window in a light and a dark colour scheme (run again by CTest at QT_SCALE_FACTOR=2):
// every text fits its control and stands out from what is drawn behind it, the edges of check
// boxes and text boxes stand out from the page, and every control that takes the keyboard
// focus shows it.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTreeWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>
#include <cmath>
#include <map>
#include <memory>

#include "desktop/main_window.h"
#include "desktop/window_theme.h"
#include "support/fake_control_server.h"
#include "support/scripted_dialogs.h"
#include "support/served_window.h"
#include "support/service_process.h"
#include "support/window_controls.h"

using namespace corvane;
using corvane::test::Control;
using corvane::test::FakeControlServer;
using corvane::test::ScriptedDialogs;
using corvane::test::ServedWindow;

namespace {

// A dark scheme as a desktop's dark mode hands it over (the colours of KDE's Breeze Dark).
QPalette DarkPalette() {
    QPalette p(QColor(49, 54, 59), QColor(49, 54, 59));
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::WindowText, QColor(239, 240, 241));
        p.setColor(group, QPalette::Text, QColor(239, 240, 241));
        p.setColor(group, QPalette::ButtonText, QColor(239, 240, 241));
        p.setColor(group, QPalette::Base, QColor(35, 38, 41));
        p.setColor(group, QPalette::AlternateBase, QColor(49, 54, 59));
        p.setColor(group, QPalette::Highlight, QColor(61, 174, 233));
    }
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(110, 113, 115));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(110, 113, 115));
    return p;
}

double Luminance(QRgb rgb) {
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

// The contrast between the background (the most common colour of the area) and the colour
// farthest from it, which is the core of the glyphs where the area holds only text.
double TextContrast(const QImage& image) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb background = 0;
    int most = -1;
    for (const auto& [rgb, count] : counts)
        if (count > most) most = count, background = rgb;
    const double lb = Luminance(background);
    double best = 1.0;
    for (const auto& entry : counts) {
        const double l = Luminance(entry.first);
        best = std::max(best, (std::max(l, lb) + 0.05) / (std::min(l, lb) + 0.05));
    }
    return best;
}

double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How far an edge stands out: `area` (in the window) is the box with its edge; the background is
// the most common colour of the ring of `around` pixels outside it, the edge its ring of 2 pixels
// inside, and the answer the best contrast between the two.
double EdgeContrast(QWidget& window, QRect area, int around = 3) {
    const QRect outer = area.adjusted(-around, -around, around, around);
    const QImage image = window.grab(outer).toImage().scaled(outer.size());   // in window pixels
    const QRect inner = QRect(QPoint(around, around), area.size());
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!inner.contains(x, y)) ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb background = 0;
    int most = -1;
    for (const auto& [rgb, count] : counts)
        if (count > most) most = count, background = rgb;
    double best = 1.0;
    const QRect core = inner.adjusted(2, 2, -2, -2);
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            if (!core.contains(x, y)) best = std::max(best, Contrast(image.pixel(x, y), background));
    return best;
}

// The part of the control that holds its text, without frames and check boxes.
QRect TextArea(QWidget* widget) {
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        return box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    }
    if (qobject_cast<QPushButton*>(widget) || qobject_cast<QLineEdit*>(widget)) return widget->rect().adjusted(6, 6, -6, -6);
    return widget->rect();
}

QString TextOf(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->echoMode() == QLineEdit::Normal ? edit->text() : QString();
    return {};
}

bool Fits(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget); label && label->wordWrap())
        return label->heightForWidth(label->width()) <= label->height();
    // A line edit scrolls its text sideways, but must be tall enough for it.
    if (qobject_cast<QLineEdit*>(widget)) return widget->height() >= widget->minimumSizeHint().height();
    return widget->sizeHint().width() <= widget->width() && widget->sizeHint().height() <= widget->height();
}

}  // namespace

void UseScheme(bool dark) {
    QApplication::setPalette(dark ? DarkPalette() : QApplication::style()->standardPalette());
}

// Pixels of `b` that differ clearly from `a` (same size), within `area`.
int ChangedPixels(const QImage& a, const QImage& b, const QRegion& area) {
    int changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (!area.contains(QPoint(x, y))) continue;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 60)
                ++changed;
        }
    return changed;
}

class AppearanceTest : public QObject {
    Q_OBJECT

private slots:
    void everyTextFitsAndIsReadable_data();
    void everyTextFitsAndIsReadable();
    void checkBoxAndTextBoxEdgesStandOut_data();
    void checkBoxAndTextBoxEdgesStandOut();
    void everyFocusableControlShowsFocus_data();
    void everyFocusableControlShowsFocus();
};

void AppearanceTest::checkBoxAndTextBoxEdgesStandOut_data() { everyTextFitsAndIsReadable_data(); }

// Measured from the screen: a box whose edge blends into the page cannot be found by the eye.
void AppearanceTest::checkBoxAndTextBoxEdgesStandOut() {
    QFETCH(bool, dark);
    UseScheme(dark);
    ServedWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    int boxes = 0, textBoxes = 0;
    for (QWidget* page : w.Pages()) {
        Control<QTabWidget>(*w.form, "AdvOfficePager1")->setCurrentWidget(page);
        QTest::qWait(50);
        for (QCheckBox* box : page->findChildren<QCheckBox*>()) {
            if (!box->isVisible() || !box->isEnabled()) continue;
            box->clearFocus();
            for (bool checked : {false, true}) {
                const bool was = box->isChecked();
                box->blockSignals(true);
                box->setChecked(checked);
                box->blockSignals(false);
                QStyleOptionButton option;
                option.initFrom(box);
                const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
                const double contrast =
                    EdgeContrast(*w.form, QRect(box->mapTo(w.form.get(), indicator.topLeft()), indicator.size()));
                QVERIFY2(contrast >= 3.0, qPrintable(box->objectName() + (checked ? " checked" : " unchecked") +
                                                     QStringLiteral(" box edge contrast ") + QString::number(contrast)));
                box->blockSignals(true);
                box->setChecked(was);
                box->blockSignals(false);
            }
            ++boxes;
        }
        QList<QWidget*> fields;
        for (auto* edit : page->findChildren<QLineEdit*>()) fields << edit;
        for (auto* edit : page->findChildren<QPlainTextEdit*>()) fields << edit;
        for (auto* combo : page->findChildren<QComboBox*>()) fields << combo;
        for (auto* list : page->findChildren<QAbstractItemView*>()) fields << list;
        for (QWidget* field : fields) {
            if (!field->isVisible() || !field->isEnabled() || field->window() != w.form.get() ||
                qobject_cast<QHeaderView*>(field))
                continue;
            const double contrast = EdgeContrast(*w.form, QRect(field->mapTo(w.form.get(), QPoint(0, 0)), field->size()));
            QVERIFY2(contrast >= 3.0, qPrintable(field->metaObject()->className() + QStringLiteral(" ") +
                                                 field->objectName() + QStringLiteral(" edge contrast ") +
                                                 QString::number(contrast)));
            ++textBoxes;
        }
    }
    QVERIFY(boxes >= 4);       // Use SSL, authentication, the two options
    QVERIFY(textBoxes >= 10);  // the Headers and Body boxes among them
}

void AppearanceTest::everyFocusableControlShowsFocus_data() { everyTextFitsAndIsReadable_data(); }

// Tab through the window: wherever the focus lands, something on the control changes.
void AppearanceTest::everyFocusableControlShowsFocus() {
    QFETCH(bool, dark);
    UseScheme(dark);
    QApplication::setCursorFlashTime(0);   // a steady text cursor, not one that blinks between grabs
    ServedWindow w;
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    auto* pager = Control<QTabWidget>(*w.form, "AdvOfficePager1");
    int checked = 0;
    for (QWidget* page : w.Pages()) {
        pager->setCurrentWidget(page);
        QTest::qWait(50);
        QList<QWidget*> controls = page->findChildren<QWidget*>();
        controls += Control<QWidget>(*w.form, "Panel1")->findChildren<QWidget*>();
        controls << Control<QWidget>(*w.form, "AdvGlowButton4") << pager->tabBar();
        Control<QPushButton>(*w.form, "btnApply")->setEnabled(true);   // as after an edit
        for (QWidget* control : controls) {
            if (!control->isVisible() || !control->isEnabled() || !(control->focusPolicy() & Qt::TabFocus) ||
                control->focusProxy() != nullptr || control->window() != w.form.get())
                continue;
            // Away from it first: on the page list, or on OK for the page list itself.
            QWidget* elsewhere = control == pager->tabBar() ? Control<QWidget>(*w.form, "btnOK") : pager->tabBar();
            elsewhere->setFocus(Qt::TabFocusReason);
            QTest::qWait(30);
            const QImage before = control->grab().toImage();
            control->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(control->hasFocus());
            QTest::qWait(30);
            const QImage after = control->grab().toImage();
            // Text fields: the frame must show it, not only the text cursor inside.
            QRegion area(before.rect());
            if (qobject_cast<QLineEdit*>(control) || qobject_cast<QAbstractScrollArea*>(control))
                area -= QRegion(before.rect().adjusted(4, 4, -4, -4));
            const int changed = ChangedPixels(before, after, area);
            QVERIFY2(changed >= 20, qPrintable(control->metaObject()->className() + QStringLiteral(" ") +
                                               control->objectName() + QStringLiteral(" shows no focus (") +
                                               QString::number(changed) + QStringLiteral(" pixels change)")));
            ++checked;
        }
    }
    QVERIFY(checked > 15);
}

void AppearanceTest::everyTextFitsAndIsReadable_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light scheme") << false;
    QTest::newRow("dark scheme") << true;
}

void AppearanceTest::everyTextFitsAndIsReadable() {
    QFETCH(bool, dark);
    QApplication::setPalette(dark ? DarkPalette() : QApplication::style()->standardPalette());
    FakeControlServer server;
    server.SetReply("GetCellularProviders", {"0", "Alpha|a.example"});
    server.SetReply("GetSettings", FakeControlServer::SettingsReply("desk-01", "198.51.100.1", "10.0.0.1",
                                                                    corvane::test::FilledSettings()));
    server.SetReply("UpdateStatus", {"3", "a-rather-long-computer-name", "203.0.113.254", "192.168.100.200"});
    ScriptedDialogs dialogs;
    TFormMain form(dialogs, server.ClientOptions());
    form.SetTrayAvailability([] { return false; });   // shows the no-tray hint as well
    form.FormCreate();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(IsDarkPalette(QApplication::palette()), dark);

    int checked = 0;
    for (QWidget* page : {Control<QWidget>(form, "tabStatus"), Control<QWidget>(form, "tabEmail"), Control<QWidget>(form, "tabTextMessage"), Control<QWidget>(form, "tabPush"), Control<QWidget>(form, "tabOptions"), Control<QWidget>(form, "tabLog")}) {
        Control<QTabWidget>(form, "AdvOfficePager1")->setCurrentWidget(page);
        QTest::qWait(50);
        QList<QWidget*> widgets = page->findChildren<QWidget*>();
        widgets += Control<QWidget>(form, "Panel1")->findChildren<QWidget*>();
        for (QWidget* widget : widgets) {
            const QString text = TextOf(widget);
            if (!widget->isVisible() || text.trimmed().isEmpty()) continue;
            const QString name = widget->objectName() + QStringLiteral(" \"") + text + QStringLiteral("\"");
            QVERIFY2(Fits(widget), qPrintable(name + QStringLiteral(" is cut")));
            if (!widget->isEnabled()) continue;   // greyed out on purpose
            // Grabbed from the window, so that what shows through a transparent control is there too.
            const QRect area = TextArea(widget);
            const QImage image = form.grab(QRect(widget->mapTo(&form, area.topLeft()), area.size())).toImage();
            const double contrast = TextContrast(image);
            QVERIFY2(contrast >= 3.0, qPrintable(name + QStringLiteral(" contrast ") + QString::number(contrast)));
            ++checked;
        }
    }
    QVERIFY(checked > 10);   // the pages were really looked at
}

QTEST_MAIN(AppearanceTest)
#include "appearance_test.moc"
