// Message boxes and the error dialog show the pictures of the desktop's icon theme, not Qt's own
// drawings; where no theme has a picture, the style's own one is still shown.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <optional>

#include "desktop/error_dialog.h"
#include "desktop/theme_icon.h"
#include "desktop/user_dialogs.h"
#include "support/xvfb_display.h"

using namespace corvane;

namespace {

enum class Call { Message, Error, Question };

}  // namespace

Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(corvane::UserDialogs::Icon)

namespace {

// While it lives, no icon theme can be found, as on a machine without any installed.
class NoIconThemes {
public:
    NoIconThemes() : searchPaths_(QIcon::themeSearchPaths()), fallbackPaths_(QIcon::fallbackSearchPaths()) {
        QIcon::setThemeSearchPaths({empty_.path()});
        QIcon::setFallbackSearchPaths({});
    }
    ~NoIconThemes() {
        QIcon::setThemeSearchPaths(searchPaths_);
        QIcon::setFallbackSearchPaths(fallbackPaths_);
    }
    NoIconThemes(const NoIconThemes&) = delete;
    NoIconThemes& operator=(const NoIconThemes&) = delete;

private:
    QTemporaryDir empty_;
    QStringList searchPaths_;
    QStringList fallbackPaths_;
};

struct ShownBox {
    QImage picture;               // null without one
    bool qtButtonIcons = false;   // a button showed one of Qt's own drawings
};

// What the message box showed while it was up; nullopt when none came up.
std::optional<ShownBox> Shown(const std::function<void(QtUserDialogs&)>& show) {
    std::optional<ShownBox> shown;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        QVERIFY(box != nullptr);
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
        QVERIFY(label != nullptr);
        ShownBox seen;
        if (label->isVisibleTo(box)) seen.picture = label->pixmap().toImage();
        for (const QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
            // A theme's icon carries its name; Qt's own drawings carry none.
            if (!button->icon().isNull() && button->icon().name().isEmpty()) seen.qtButtonIcons = true;
        }
        shown = seen;
        QTest::keyClick(box, Qt::Key_Escape);
        if (box->isVisible()) QTest::keyClick(box, Qt::Key_Return);
    });
    QtUserDialogs dialogs;
    show(dialogs);
    return shown;
}

// The icon as a picture of the given one's size and scale.
QImage SameSize(const QIcon& icon, const QImage& like) {
    return icon.pixmap(like.size() / like.devicePixelRatio(), like.devicePixelRatio()).toImage();
}

// Qt's own drawing for this kind of box.
QImage QtsOwn(QStyle::StandardPixmap kind, const QImage& like) {
    const NoIconThemes none;
    return SameSize(QApplication::style()->standardIcon(kind), like);
}

}  // namespace

class ThemeIconTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void messageBoxesShowTheThemesPicture_data();
    void messageBoxesShowTheThemesPicture();
    void errorDialogShowsTheThemesPictures();
    void withoutAnyThemeTheStylesPictureIsShown();
};

void ThemeIconTest::initTestCase() {
    // As the program starts; where the platform names no theme (offscreen), the fallback is it.
    UseDesktopIconTheme();
    QVERIFY2(QIcon::hasThemeIcon(QStringLiteral("dialog-error")),
             "the fallback icon theme (Debian's adwaita-icon-theme) is not installed");
}

void ThemeIconTest::messageBoxesShowTheThemesPicture_data() {
    QTest::addColumn<Call>("call");
    QTest::addColumn<UserDialogs::Icon>("icon");
    QTest::addColumn<QString>("themeName");   // empty: the box shows no picture
    QTest::addColumn<int>("qtsOwn");
    QTest::newRow("plain message") << Call::Message << UserDialogs::Icon::None << QString() << 0;
    QTest::newRow("error handler") << Call::Error << UserDialogs::Icon::Stop << QStringLiteral("dialog-error")
                                   << int(QStyle::SP_MessageBoxCritical);
    QTest::newRow("question") << Call::Question << UserDialogs::Icon::Question << QStringLiteral("dialog-question")
                              << int(QStyle::SP_MessageBoxQuestion);
    QTest::newRow("information question") << Call::Question << UserDialogs::Icon::Information
                                          << QStringLiteral("dialog-information")
                                          << int(QStyle::SP_MessageBoxInformation);
    QTest::newRow("stop question") << Call::Question << UserDialogs::Icon::Stop << QStringLiteral("dialog-error")
                                   << int(QStyle::SP_MessageBoxCritical);
    QTest::newRow("question without icon") << Call::Question << UserDialogs::Icon::None << QString() << 0;
}

void ThemeIconTest::messageBoxesShowTheThemesPicture() {
    QFETCH(Call, call);
    QFETCH(UserDialogs::Icon, icon);
    QFETCH(QString, themeName);
    QFETCH(int, qtsOwn);
    const std::optional<ShownBox> box = Shown([&](QtUserDialogs& dialogs) {
        const QString text = QStringLiteral("'abc' is not a valid integer value");
        switch (call) {
            case Call::Message: dialogs.ShowMessage(text); break;
            case Call::Error: dialogs.ShowError(text); break;
            case Call::Question: dialogs.AskYesNo(QStringLiteral("Corvane"), text, icon); break;
        }
    });
    QVERIFY(box.has_value());
    QVERIFY(!box->qtButtonIcons);
    if (themeName.isEmpty()) {
        QVERIFY(box->picture.isNull());
        return;
    }
    QVERIFY(!box->picture.isNull());
    QCOMPARE(box->picture, SameSize(QIcon::fromTheme(themeName), box->picture));
    QVERIFY(box->picture != QtsOwn(QStyle::StandardPixmap(qtsOwn), box->picture));
}

void ThemeIconTest::errorDialogShowsTheThemesPictures() {
    TFormError dialog;
    const QImage picture = dialog.AdvOfficeImage2->pixmap().toImage();
    QCOMPARE(picture.size() / picture.devicePixelRatio(), QSize(48, 48));
    QCOMPARE(picture, SameSize(QIcon::fromTheme(QStringLiteral("dialog-error")), picture));
    QVERIFY(picture != QtsOwn(QStyle::SP_MessageBoxCritical, picture));
    QCOMPARE(dialog.AdvGlowButton1->icon().name(), QStringLiteral("edit-copy"));
}

void ThemeIconTest::withoutAnyThemeTheStylesPictureIsShown() {
    const NoIconThemes none;
    const std::optional<ShownBox> box =
        Shown([](QtUserDialogs& dialogs) { dialogs.ShowError(QStringLiteral("Failed")); });
    QVERIFY(box.has_value());
    QVERIFY(!box->picture.isNull());
    QVERIFY(!box->qtButtonIcons);
    const QIcon style = QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical);
    QCOMPARE(box->picture, SameSize(style, box->picture));

    TFormError dialog;
    const QImage picture = dialog.AdvOfficeImage2->pixmap().toImage();
    QVERIFY(!picture.isNull());
    QCOMPARE(picture, SameSize(style, picture));
    QVERIFY(!dialog.AdvGlowButton1->icon().isNull());
}

int main(int argc, char* argv[]) {
    // On an X display when there is one, as the program runs on a desktop: only there do dialog
    // buttons carry pictures.
    std::optional<corvane::test::XvfbDisplay> display;
    if (corvane::test::XvfbDisplay::Available()) {
        display.emplace();
        for (const auto& [name, value] : display->Env()) qputenv(name.c_str(), QByteArray::fromStdString(value));
    }
    QApplication app(argc, argv);
    ThemeIconTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "theme_icon_test.moc"
