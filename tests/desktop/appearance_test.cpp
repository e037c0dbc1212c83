// The window in a light and a dark colour scheme (run again by CTest at QT_SCALE_FACTOR=2):
// every text fits its control and stands out from what is drawn behind it.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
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
#include "support/service_process.h"
#include "support/window_controls.h"

using namespace corvane;
using corvane::test::Control;
using corvane::test::FakeControlServer;
using corvane::test::ScriptedDialogs;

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
    if (qobject_cast<QLineEdit*>(widget)) return true;   // scrolls its text
    return widget->sizeHint().width() <= widget->width() && widget->sizeHint().height() <= widget->height();
}

}  // namespace

class AppearanceTest : public QObject {
    Q_OBJECT

private slots:
    void everyTextFitsAndIsReadable_data();
    void everyTextFitsAndIsReadable();
};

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
    for (QWidget* page : {Control<QWidget>(form, "tabStatus"), Control<QWidget>(form, "tabEmail"), Control<QWidget>(form, "tabTextMessage"), Control<QWidget>(form, "tabOptions"), Control<QWidget>(form, "tabLog")}) {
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
