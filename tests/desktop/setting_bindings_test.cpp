// The binding of a page's controls to the settings table: what a control shows after a load is
// what the save gives back, each control kind holds the kind of its row, and only the user's
// changes count as edits.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <stdexcept>

#include "alerts/webhook.h"
#include "core/settings_table.h"
#include "desktop/on_off_switch.h"
#include "desktop/setting_bindings.h"

using namespace corvane;

// Checks by round trip: values are loaded into real widgets, read back through Save or the widgets
// themselves, and compared. The data slots supply rows of name, loaded and saved text, or of
// stored text and selected index, to the test of the same name. The tests that need a full set of
// controls build a fresh Controls, so no selection or text carries over from one row to the next.
class SettingBindingsTest : public QObject {
    Q_OBJECT

private slots:
    void loadThenSaveGivesTheValuesBack_data();
    void loadThenSaveGivesTheValuesBack();
    void positionListSelectsOnlyExistingItems_data();
    void positionListSelectsOnlyExistingItems();
    void absentValuesKeepWhatIsShown();
    void misfitsAreRefused();
    void onlyTheUsersChangesAreEdits();
    void recordAndNamedValuesRoundTrip();
};

namespace {

// One control of each kind, bound as the pages bind them.
struct Controls {
    QLineEdit server;
    QPlainTextEdit headers;
    QCheckBox ssl;
    OnOffSwitch email;
    QComboBox method;
    QComboBox carrier;
    SettingBindings bindings;

    Controls() {
        // POST must stay first and the items in upper case: the rows below expect "PATCH" to end
        // as POST and "put" to come back as PUT.
        method.addItems({QStringLiteral("POST"), QStringLiteral("PUT"), QStringLiteral("GET")});
        // Three items give the positions 0 to 2, which makes "3" the first position past the end.
        carrier.addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        bindings.Bind(&server, "SMTPServer");
        bindings.Bind(&headers, webhook_setting::kHeaders);
        bindings.Bind(&ssl, "SMTPUseSSL");
        bindings.Bind(&email, "EmailEnabled");
        bindings.Bind(&method, webhook_setting::kMethod);
        // Bound by index instead of by item text, so choosing "C" is saved as "2".
        bindings.BindPosition(&carrier, "SMSTextProvider");
    }
};

}  // namespace

void SettingBindingsTest::loadThenSaveGivesTheValuesBack_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("saved");
    QTest::newRow("text") << "SMTPServer" << "smtp.example.net" << "smtp.example.net";
    QTest::newRow("text with blanks kept") << "SMTPServer" << " smtp " << " smtp ";
    QTest::newRow("lines") << QString(webhook_setting::kHeaders.data()) << "A: 1\nB: 2" << "A: 1\nB: 2";
    QTest::newRow("box on") << "SMTPUseSSL" << "-1" << "-1";
    // Save writes its own form of a boolean, not the text that was loaded: "True" comes back as
    // "-1", and so does the 5 of the switch below.
    QTest::newRow("box on as a word") << "SMTPUseSSL" << "True" << "-1";
    QTest::newRow("box off") << "SMTPUseSSL" << "0" << "0";
    QTest::newRow("switch on as any number") << "EmailEnabled" << "5" << "-1";
    QTest::newRow("switch never stored") << "EmailEnabled" << "" << "0";
    QTest::newRow("choice in another case") << QString(webhook_setting::kMethod.data()) << "put" << "PUT";
    // No item matches PATCH, so the saved value is item 0, which a newly filled combo box also
    // shows.
    QTest::newRow("unknown choice: the first") << QString(webhook_setting::kMethod.data()) << "PATCH" << "POST";
    QTest::newRow("position") << "SMSTextProvider" << "2" << "2";
}

void SettingBindingsTest::loadThenSaveGivesTheValuesBack() {
    QFETCH(QString, name);
    QFETCH(QString, loaded);
    QFETCH(QString, saved);
    Controls c;
    c.bindings.Load({{name.toStdString(), loaded.toStdString()}});
    SettingValues values;
    c.bindings.Save(values);
    // One value was loaded, yet Save writes an entry for each of the six bound controls. The
    // braces give the literal the type of size(), since QCOMPARE wants both sides alike.
    QCOMPARE(values.size(), std::size_t{6});
    QCOMPARE(QString::fromStdString(values.at(name.toStdString())), saved);
}

void SettingBindingsTest::positionListSelectsOnlyExistingItems_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("selected");
    QTest::newRow("first") << "0" << 0;
    QTest::newRow("last") << "2" << 2;
    QTest::newRow("none") << "-1" << -1;
    QTest::newRow("past the end") << "3" << -1;
    QTest::newRow("far below") << "-7" << -1;
    // An empty text is no number and differs from "-1", which clears the selection: here index 1,
    // set before the load, stays.
    QTest::newRow("empty keeps the selection") << "" << 1;
}

void SettingBindingsTest::positionListSelectsOnlyExistingItems() {
    QFETCH(QString, stored);
    QFETCH(int, selected);
    Controls c;
    // Start at 1, an index that no stored number in the rows leads to, so a result of 1 shows that
    // the load left the list alone.
    c.carrier.setCurrentIndex(1);
    c.bindings.Load({{"SMSTextProvider", stored.toStdString()}});
    QCOMPARE(c.carrier.currentIndex(), selected);
}

void SettingBindingsTest::absentValuesKeepWhatIsShown() {
    Controls c;
    c.server.setText(QStringLiteral("kept"));
    c.ssl.setChecked(true);
    // The load names just the switch. The edit and the box are bound too, but without an entry
    // they must not be cleared or unchecked.
    c.bindings.Load({{"EmailEnabled", "-1"}});
    QCOMPARE(c.server.text(), QStringLiteral("kept"));
    QVERIFY(c.ssl.isChecked());
    QVERIFY(c.email.isOn());
}

void SettingBindingsTest::misfitsAreRefused() {
    QLineEdit edit;
    QCheckBox box;
    SettingBindings bindings;
    QVERIFY_THROWS_EXCEPTION(std::logic_error, bindings.Bind(&edit, "NoSuchSetting"));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, bindings.Bind(&edit, "SMTPUseSSL"));   // a boolean in an edit
    QVERIFY_THROWS_EXCEPTION(std::logic_error, bindings.Bind(&box, "SMTPServer"));    // a text in a box
    SettingValues values;
    // A refused Bind must leave nothing behind: after three throws there is no bound control, so
    // Save adds no entry.
    bindings.Save(values);
    QVERIFY(values.empty());
}

void SettingBindingsTest::onlyTheUsersChangesAreEdits() {
    Controls c;
    int edits = 0;
    // Declared after the counter and therefore destroyed before it, as the callback holds a
    // reference to that counter.
    QObject context;
    c.bindings.OnEdited(&context, [&edits] { ++edits; });
    // Boxes, switches and lists set from code are silent.
    c.bindings.Load({{"SMTPUseSSL", "-1"}, {"EmailEnabled", "-1"}, {std::string(webhook_setting::kMethod), "GET"},
                     {"SMSTextProvider", "1"}});
    // The loaded values cover the box, the switch and both lists but neither text control, because
    // a text set from code would be counted.
    QCOMPARE(edits, 0);
    // click() acts like a user's click and emits clicked, which setChecked does not.
    c.ssl.click();
    QTest::mouseClick(&c.email, Qt::LeftButton, {}, c.email.rect().center());
    // QComboBox emits activated when the user picks an item, not on setCurrentIndex, so the signal
    // is raised by hand to stand for a pick.
    emit c.method.activated(1);
    emit c.carrier.activated(0);
    // One edit per control: box, switch, method and carrier.
    QCOMPARE(edits, 4);
    // A text changed by code counts: the window tells a load apart by its own flag.
    c.server.setText(QStringLiteral("x"));
    c.headers.setPlainText(QStringLiteral("y"));
    // The four edits above plus one for each text. setText emits textChanged but not textEdited,
    // so the edit's count depends on the former.
    QCOMPARE(edits, 6);
}

void SettingBindingsTest::recordAndNamedValuesRoundTrip() {
    TServiceSettings record = InitialServiceSettings();
    record.SMTPServer = "smtp.example.net";
    record.SMTPUseSSL = true;
    record.SMSTextProvider = "3";
    SettingValues values = ValuesOfRecord(record);
    QCOMPARE(values.at("SMTPServer"), std::string("smtp.example.net"));
    // The bool of the record becomes the same "-1" that a checked box saves, so both sources of
    // values agree.
    QCOMPARE(values.at("SMTPUseSSL"), std::string("-1"));
    QVERIFY(!values.contains("PublicIPv6Address"));   // on no list
    values["SMTPServer"] = "mail.example.org";
    // The values are laid over a base record: the changed server replaces the old one, while the
    // carrier position "3" comes through unchanged.
    const TServiceSettings saved = RecordWith(record, values);
    QCOMPARE(saved.SMTPServer, std::string("mail.example.org"));
    QCOMPARE(saved.SMSTextProvider, std::string("3"));

    // Every value carried by name is there after a fetch, empty where the service sent none,
    // and goes back in the table's order.
    const SettingValues named = ByNameValuesOf({{std::string(webhook_setting::kURL), "https://h.example/x"}});
    QCOMPARE(named.size(), static_cast<std::size_t>(NamedSettingCount()));
    // The body was not in the list given above, yet at() finds it, with an empty text, instead of
    // throwing.
    QCOMPARE(named.at(std::string(webhook_setting::kBody)), std::string());
    const NamedValues back = ValuesByName(named);
    QCOMPARE(back.size(), named.size());
    // The switch was not sent either but still comes first, which pushes the URL, the one value
    // sent, to index 1.
    QCOMPARE(back.front().first, std::string(webhook_setting::kEnabled));
    QCOMPARE(back.at(1), (std::pair{std::string(webhook_setting::kURL), std::string("https://h.example/x")}));
}

// Supplies a main with an application object, which the widgets need before they can be built. The
// moc file is included because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(SettingBindingsTest)
#include "setting_bindings_test.moc"
