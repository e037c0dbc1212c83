// The DNS page against the real CorvaneService: entries added through each protocol's form and
// listed from the service, an edit that keeps a secret left blank, removal after a question,
// Update Now against a fake dyndns2 service and a real BIND, and a service that does not know
// the DNS commands.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <memory>

#include "desktop/main_window.h"
#include "protocol/dns_entry_list.h"
#include "providers/dns_provider.h"
#include "support/dns_servers.h"
#include "support/dns_update_service.h"
#include "support/fake_control_server.h"
#include "support/lookup_page.h"
#include "support/scripted_dialogs.h"
#include "support/service_process.h"
#include "support/window_controls.h"
#include "support/window_under_test.h"

using namespace corvane;
using corvane::test::Control;
using corvane::test::FakeControlServer;
using corvane::test::LookupPage;
using corvane::test::PageReply;
using corvane::test::ScriptedDialogs;
using corvane::test::ServiceProcess;
using Kind = ScriptedDialogs::Kind;
using Fields = std::vector<std::pair<const char*, QString>>;

namespace {

// Clicks through the DNS page the way a user would and checks the outcome on three sides: the rows
// of the list, the dialogs recorded by ScriptedDialogs, and the entries a separate ControlClient
// reads from the service. Window::Fill arms a callback that works inside the modal entry dialog,
// so what a test wants done there has to be set up before the click that opens it. Tests that
// press Update Now start from CheckedService, because the service needs a known public address
// before it has one to send. That address is kAddress; the expected messages and rows spell it out
// again as text, so a change here has to be made there too.
constexpr const char* kAddress = "203.0.113.7";

struct Window : test::WindowUnderTest {
    using WindowUnderTest::WindowUnderTest;
    // The entries are asked for when the page comes on screen.
    TFormMain& OnDnsPage() {
        // The page is chosen before the form is shown. A second call, made after another page was
        // on screen, brings the DNS page back; the older service test uses that to count the
        // requests.
        OnPage("tabDNS");
        form->show();
        return *form;
    }
    QTreeWidget* List() { return Control<QTreeWidget>(*form, "lstDnsEntries"); }
    // The list's rows, their columns joined by "|".
    QStringList Rows() {
        // One text per row keeps the comparisons short. An entry that has not been updated yet
        // ends in three dashes, as in "bind|rfc2136|home.example.test|-|-|-"; after an update the
        // fourth column holds the address and the sixth the result.
        QStringList rows;
        for (int i = 0; i < List()->topLevelItemCount(); ++i) {
            QStringList columns;
            for (int c = 0; c < List()->columnCount(); ++c) columns << List()->topLevelItem(i)->text(c);
            rows << columns.join(QLatin1Char('|'));
        }
        return rows;
    }
    void Choose(const QString& name) {
        // Matches the whole text of column 0, the entry's name. The check leaves the function
        // before first() is called, which an empty list does not allow.
        const auto found = List()->findItems(name, Qt::MatchExactly, 0);
        QVERIFY(!found.isEmpty());
        List()->setCurrentItem(found.first());
    }
    // Fills the entry dialog (a protocol for a new entry, then the fields) and accepts it.
    void Fill(const char* button, const QString& protocol, const Fields& fields,
              const std::function<void(QDialog&)>& check = {}) {
        // The callback refers to the parameters of Fill, so it is valid only until Fill returns.
        // It runs during the click below, while the dialog exists.
        dialogs.onModal = [&](QDialog& dialog) {
            // Editing passes an empty protocol, since the dialog locks that choice for an existing
            // entry. For a new entry the protocol has to come first: it decides which fields are
            // visible, and the loop below insists on visible ones.
            if (!protocol.isEmpty()) {
                auto* protocols = dialog.findChild<QComboBox*>(QStringLiteral("cboDnsProtocol"));
                // Looks the protocol up by the item's data, the key such as "rfc2136", and not by
                // the text shown to the user.
                protocols->setCurrentIndex(protocols->findData(protocol));
            }
            // Runs after the protocol is set and before any field is typed into, so a check sees
            // the form as the dialog itself filled it, for instance the blank password of an edit.
            if (check) check(dialog);
            for (const auto& [name, text] : fields) {
                // One list of names serves both kinds of widget. A name that belongs to a check
                // box takes "1" as ticked and any other text as unticked; the rest are looked up
                // as line edits.
                if (auto* box = dialog.findChild<QCheckBox*>(QString::fromLatin1(name))) {
                    box->setChecked(text == QStringLiteral("1"));
                    continue;
                }
                auto* edit = dialog.findChild<QLineEdit*>(QString::fromLatin1(name));
                // isVisibleTo asks whether the field would show if the dialog did, so the answer
                // does not depend on the dialog being on screen. A field hidden for the protocol
                // fails here instead of being filled unseen.
                QVERIFY2(edit && edit->isVisibleTo(&dialog), name);
                edit->setText(text);
            }
        };
        // Queued before the click, because the click runs the dialog and needs its answer by then.
        // Fields missing from the list keep what the dialog put in them, which the edit tests rely
        // on.
        dialogs.modalResults.push_back(QDialog::Accepted);
        QTest::mouseClick(Control<QPushButton>(*form, button), Qt::LeftButton);
        // Drops the references to this call's parameters, so a later dialog cannot run a callback
        // whose data is gone.
        dialogs.onModal = nullptr;
    }
};

// Connects with a client of its own, so the answer is what the service holds and not what the
// window believes it saved.
std::vector<dns::ListedEntry> Stored(const ServiceProcess& service) {
    return dns::SplitDnsEntries(ControlClient(service.ClientOptions()).GetDnsEntries());
}

// The pointer leads into the caller's vector, which must outlive it. Callers therefore keep the
// result of Stored in a variable before they search it.
const dns::ListedEntry* Find(const std::vector<dns::ListedEntry>& entries, const std::string& name) {
    for (const auto& e : entries)
        if (e.name == name) return &e;
    // No entry of that name; callers check for null before they read a value.
    return nullptr;
}

// A service whose first check found kAddress at a page of the test's own.
struct CheckedService {
    // Declared before the service so that it is destroyed after it: members go in reverse order,
    // and the page can still answer while the service shuts down.
    LookupPage page;
    std::unique_ptr<ServiceProcess> service;
    CheckedService() {
        // The script has to be in place before the service starts, since the service is given this
        // page's address and looks there for its public address.
        page.SetScript({PageReply::Address(kAddress)});
        service = std::make_unique<ServiceProcess>(ServiceProcess::DefaultCarriers(), page.Url());
        // Index 2 of the status is the public address, and the size test keeps a shorter answer
        // from being read past its end. Waiting here gives Update Now the address that the tests
        // expect to see sent.
        test::WaitUntil([&] { return service->Status().size() > 2 && service->Status()[2] == kAddress; },
                        std::chrono::seconds(20));
    }
};

}  // namespace

// Each test builds its own service and window, so no entry carries over and a test can be run
// alone.
class MainWindowDnsTest : public QObject {
    Q_OBJECT

private slots:
    void entriesAddedThroughEachProtocolsForm();
    void everyProviderIsAddedThroughItsForm();
    void editKeepsASecretLeftBlankAndUpdateNowSendsIt();
    void removeAsksFirst();
    void updateNowSetsTheNameAtBind();
    void olderServiceGetsTheNoteAndTheRestWorks();
};

// All five cases go through one window and one service, so the list grows with each pass and the
// final comparison also checks that the order of adding is kept.
void MainWindowDnsTest::entriesAddedThroughEachProtocolsForm() {
    struct Case {
        QString protocol;
        std::string name;
        Fields fields;
        std::vector<std::pair<std::string, std::string>> stored;  // as the service lists them
        // Also gives the name of the field in the form: "KeySecret" is typed into txtDnsKeySecret.
        std::string secret;                                        // its name in "Secrets"
        QString secretText;
    };
    const std::vector<Case> cases{
        {"rfc2136", "bind",
         {{"txtDnsName", "bind"}, {"txtDnsHostname", "home.example.test"}, {"txtDnsServer", "127.0.0.1:5353"},
          {"txtDnsKeyName", "ddns-key"}, {"txtDnsKeySecret", "c2CtohR1SKrtcH5hcJOygr=="}, {"txtDnsTTL", "60"}},
         {{"Protocol", "rfc2136"}, {"Hostname", "home.example.test"}, {"Server", "127.0.0.1:5353"},
          {"KeyName", "ddns-key"}, {"TTL", "60"}},
         "KeySecret", "c2CtohR1SKrtcH5hcJOygr=="},
        {"powerdns", "pdns",
         {{"txtDnsName", "pdns"}, {"txtDnsHostname", "nas.example.test"}, {"txtDnsServer", "127.0.0.1:8081"},
          {"txtDnsZone", "example.test"}, {"txtDnsToken", "pdns-api-key-1"}},
         {{"Protocol", "powerdns"}, {"Server", "http://127.0.0.1:8081"}, {"Zone", "example.test"}},
         "Token", "pdns-api-key-1"},
        {"cloudflare", "cf",
         {{"txtDnsName", "cf"}, {"txtDnsHostname", "vpn.example.org"}, {"txtDnsToken", "cf-token-77"},
          {"txtDnsTTL", "1"}},
         {{"Protocol", "cloudflare"}, {"Hostname", "vpn.example.org"}, {"TTL", "1"}, {"Server", ""}},
         "Token", "cf-token-77"},
        {"dyndns2", "noip",
         {{"txtDnsName", "noip"}, {"txtDnsHostname", "me.ddns.net"}, {"txtDnsServer", "dynupdate.no-ip.com"},
          {"txtDnsUsername", "me@example.org"}, {"txtDnsPassword", "noip-pass-3"}},
         {{"Protocol", "dyndns2"}, {"Server", "https://dynupdate.no-ip.com"}, {"Username", "me@example.org"}},
         "Password", "noip-pass-3"},
        {"duckdns", "duck",
         {{"txtDnsName", "duck"}, {"txtDnsHostname", "myhome"}, {"txtDnsToken", "duck-token-5"}, {"chkDnsIPv6", "1"}},
         {{"Protocol", "duckdns"}, {"Hostname", "myhome"}, {"IPv6", "1"}, {"IPv4", ""}},
         "Token", "duck-token-5"},
    };
    ServiceProcess service;
    Window w(service.ClientOptions());
    w.OnDnsPage();
    QVERIFY(Control<QLabel>(*w.form, "lblDnsUnsupported")->isHidden());
    QCOMPARE(w.List()->topLevelItemCount(), 0);

    // Each form shows only what its protocol takes.
    const std::map<QString, QStringList> hidden{{"rfc2136", {"txtDnsUsername", "txtDnsToken", "txtDnsPassword"}},
                                                {"powerdns", {"txtDnsKeySecret", "txtDnsUsername"}},
                                                {"cloudflare", {"txtDnsServer", "txtDnsKeyName", "txtDnsPassword"}},
                                                {"dyndns2", {"txtDnsZone", "txtDnsToken", "txtDnsTTL"}},
                                                {"duckdns", {"txtDnsServer", "txtDnsZone", "txtDnsTTL"}}};
    for (const Case& c : cases) {
        w.Fill("btnAddDnsEntry", c.protocol, c.fields, [&](QDialog& dialog) {
            // at() throws for a protocol without a row in the table, so a new case needs an entry
            // in both tables.
            for (const QString& name : hidden.at(c.protocol))
                QVERIFY2(!dialog.findChild<QLineEdit*>(name)->isVisibleTo(&dialog), qPrintable(c.protocol + name));
            auto* secret = dialog.findChild<QLineEdit*>(QStringLiteral("txtDns") + QString::fromStdString(c.secret));
            // This mode shows the characters while they are being typed and masks them otherwise.
            QCOMPARE(secret->echoMode(), QLineEdit::PasswordEchoOnEdit);
            if (c.protocol == "dyndns2")
                QCOMPARE(dialog.findChild<QLineEdit*>("txtDnsServer")->placeholderText(), QStringLiteral("dynupdate.no-ip.com"));
            // DuckDNS takes a bare name such as "myhome" and not a full host name, so the label
            // over the same field changes with the protocol.
            if (c.protocol == "duckdns") {
                auto* form = dialog.findChild<QFormLayout*>();
                auto* label = qobject_cast<QLabel*>(form->labelForField(dialog.findChild<QLineEdit*>("txtDnsHostname")));
                QCOMPARE(label->text(), QStringLiteral("Subdomain"));
            }
        });
        // A refusal by the service would arrive as a message box; its text is printed if the check
        // fails.
        QVERIFY2(w.dialogs.Count(Kind::Message) == 0, qPrintable(w.dialogs.Texts(Kind::Message).join("; ")));
        const auto entries = Stored(service);
        const dns::ListedEntry* entry = Find(entries, c.name);
        QVERIFY2(entry != nullptr, c.name.c_str());
        for (const auto& [name, value] : c.stored) QCOMPARE(entry->Get(name), value);
        // The listing tells that a secret is set by its name, without its value, so this is as
        // much as a client can check.
        QVERIFY(entry->HasSecret(c.secret));
        // The entry just added is the one chosen.
        QCOMPARE(w.List()->currentItem()->text(0), QString::fromStdString(c.name));
    }
    QCOMPARE(w.Rows(), (QStringList{"bind|rfc2136|home.example.test|-|-|-", "pdns|powerdns|nas.example.test|-|-|-",
                                    "cf|cloudflare|vpn.example.org|-|-|-", "noip|dyndns2|me.ddns.net|-|-|-",
                                    "duck|duckdns|myhome|-|-|-"}));
    // No secret comes back, to the page or over the wire.
    std::string wire;
    // Goes back to the raw names and values, before SplitDnsEntries sorts them into entries, so a
    // secret would be found under whatever name it came.
    for (const auto& [n, v] : ControlClient(service.ClientOptions()).GetDnsEntries()) wire += n + "=" + v + "\n";
    for (const Case& c : cases) {
        QVERIFY(!w.Rows().join("\n").contains(c.secretText));
        QVERIFY(wire.find(c.secretText.toStdString()) == std::string::npos);
    }

    // A refused entry: the service's reason, and nothing added.
    w.Fill("btnAddDnsEntry", "dyndns2", {{"txtDnsName", "half"}, {"txtDnsHostname", "x.example.org"},
                                         {"txtDnsUsername", "u"}, {"txtDnsPassword", "p"}});
    // The dialogs were not cleared since the window opened, so a count of one also says that the
    // five entries before this one raised no message.
    QCOMPARE(w.dialogs.Count(Kind::Message), 1);
    QVERIFY2(w.dialogs.Texts(Kind::Message)[0].startsWith("The DNS entry was not added.\n\n"),
             qPrintable(w.dialogs.Texts(Kind::Message)[0]));
    // simplified() turns line breaks and runs of spaces into single spaces, so the wrapping of the
    // reason does not matter.
    QVERIFY2(w.dialogs.Texts(Kind::Message)[0].simplified().contains("no Server is set"),
             qPrintable(w.dialogs.Texts(Kind::Message)[0]));
    QCOMPARE(w.List()->topLevelItemCount(), 5);
}

// Every provider of the registry: its form shows its values with its labels and nothing else,
// and what it takes is saved by the service.
void MainWindowDnsTest::everyProviderIsAddedThroughItsForm() {
    ServiceProcess service;
    Window w(service.ClientOptions());
    w.OnDnsPage();
    // Driven by the registry itself: a provider added there is tested here without a new case,
    // provided its required values are accepted with the texts made up below.
    for (const dns::DnsProvider* provider : dns::DnsProviders::All()) {
        const QString name = QString::fromUtf8(provider->name.data(), static_cast<int>(provider->name.size()));
        const std::string entryName = "p-" + std::string(provider->name);
        Fields fields{{"txtDnsName", QString::fromStdString(entryName)}};
        std::vector<std::string> names;  // kept alive for the Fields' pointers
        // Fields holds bare pointers into these strings. Without the reserve, growing the vector
        // could move the strings and leave the earlier pointers dangling; the number of values is
        // an upper limit, as optional ones are skipped.
        names.reserve(provider->values.size());
        for (const dns::ProviderValue& v : provider->values) {
            // Optional values stay blank, so the service has to accept an entry made of the
            // required ones alone.
            if (!v.required) continue;
            names.push_back("txtDns" + std::string(v.value));
            // A later match overrides an earlier one, and the secret test comes last. For a
            // provider named duckdns a plain value would be "v-duckdns" and a secret
            // "secret-duckdns", a text the search of the wire can look for.
            QString text = QStringLiteral("v-") + name;
            if (v.value == dns::value::kHostname) text = QStringLiteral("home.example.org");
            if (v.value == dns::value::kServer) text = QStringLiteral("127.0.0.1:1");
            if (v.value == dns::value::kZone) text = QStringLiteral("example.org");
            if (dns::IsSecretDnsValue(v.value)) text = QStringLiteral("secret-") + name;
            fields.emplace_back(names.back().c_str(), text);
        }
        w.Fill("btnAddDnsEntry", name, fields, [&](QDialog& dialog) {
            auto* form = dialog.findChild<QFormLayout*>();
            for (const std::string_view value : dns::kTextValues) {
                if (value == dns::value::kProtocol) continue;
                auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("txtDns") + QString::fromUtf8(value.data(), static_cast<int>(value.size())));
                // Searches all values of the provider, optional ones included: a field must be
                // visible exactly when the provider lists it, whether or not this test types into
                // it.
                const auto field = std::find_if(provider->values.begin(), provider->values.end(),
                                                [&](const dns::ProviderValue& v) { return v.value == value; });
                QCOMPARE(edit->isVisibleTo(&dialog), field != provider->values.end());
                // A hidden field has no label of this provider to compare, and field would point
                // past the end.
                if (field == provider->values.end()) continue;
                auto* label = qobject_cast<QLabel*>(form->labelForField(edit));
                QCOMPARE(label->text().toStdString(), std::string(field->label));
            }
            // The TTL is checked apart because a flag of the provider governs it, not the list of
            // values.
            QCOMPARE(dialog.findChild<QLineEdit*>("txtDnsTTL")->isVisibleTo(&dialog), provider->usesTTL);
        });
        QVERIFY2(w.dialogs.Count(Kind::Message) == 0, qPrintable(name + ": " + w.dialogs.Texts(Kind::Message).join("; ")));
        const auto entries = Stored(service);
        const dns::ListedEntry* entry = Find(entries, entryName);
        QVERIFY2(entry != nullptr, entryName.c_str());
        QCOMPARE(entry->Get(dns::value::kProtocol), std::string(provider->name));
        // Expects every secret of the provider to be stored although just the required values were
        // typed, so it counts on secrets being required.
        for (const dns::ProviderValue& v : provider->values) {
            if (dns::IsSecretDnsValue(v.value)) QVERIFY2(entry->HasSecret(v.value), entryName.c_str());
        }
        std::string wire;
        for (const auto& [n, v] : ControlClient(service.ClientOptions()).GetDnsEntries()) wire += n + "=" + v + "\n";
        QVERIFY(wire.find("secret-" + std::string(provider->name)) == std::string::npos);
    }
    QCOMPARE(w.List()->topLevelItemCount(), static_cast<int>(dns::DnsProviders::All().size()));
}

void MainWindowDnsTest::editKeepsASecretLeftBlankAndUpdateNowSendsIt() {
    const nlohmann::json services = {
        {"dyndns2",
         {{"users", {{"user@example.org", "dyn-password-4c3b"}}},
          {"hosts", {{"home.example.org", {{"owner", "user@example.org"}, {"ip", "192.0.2.1"}}}}}}}};
    test::FakeUpdateService dyn(services);
    CheckedService checked;
    Window w(checked.service->ClientOptions());
    w.OnDnsPage();
    const QString server = QString::fromStdString(dyn.Url());
    // A hostname the account does not hold, corrected afterwards.
    w.Fill("btnAddDnsEntry", "dyndns2", {{"txtDnsName", "dyn"}, {"txtDnsHostname", "typo.example.org"},
                                         {"txtDnsServer", server}, {"txtDnsUsername", "user@example.org"},
                                         {"txtDnsPassword", "dyn-password-4c3b"}});
    // The mistyped host name is accepted at this point: saving does not ask the provider, as the
    // empty request log further down confirms.
    QCOMPARE(w.dialogs.Count(Kind::Message), 0);

    // Works without choosing a row, since the entry just added is the current one. Only the host
    // name is typed; the password is left blank.
    w.Fill("btnEditDnsEntry", QString(), {{"txtDnsHostname", "home.example.org"}}, [&](QDialog& dialog) {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit DNS Entry"));
        QVERIFY(!dialog.findChild<QComboBox*>("cboDnsProtocol")->isEnabled());
        QCOMPARE(dialog.findChild<QLineEdit*>("txtDnsServer")->text(), server);
        QCOMPARE(dialog.findChild<QLineEdit*>("txtDnsUsername")->text(), QStringLiteral("user@example.org"));
        auto* password = dialog.findChild<QLineEdit*>("txtDnsPassword");
        QVERIFY(password->text().isEmpty());
        QCOMPARE(password->placeholderText(), QStringLiteral("unchanged (type a new one to replace it)"));
    });
    QCOMPARE(w.dialogs.Count(Kind::Message), 0);
    QCOMPARE(Stored(*checked.service)[0].Get("Hostname"), std::string("home.example.org"));
    QVERIFY(Stored(*checked.service)[0].HasSecret("Password"));
    // Neither saving nor editing contacted the provider, so the request counts that follow belong
    // to Update Now alone.
    QVERIFY(dyn.Requests().empty());

    // Update Now with the password kept: the service signs in with it.
    w.Choose("dyn");
    QTest::mouseClick(Control<QPushButton>(*w.form, "btnUpdateDnsEntry"), Qt::LeftButton);
    QCOMPARE(w.dialogs.Texts(Kind::Message), QStringList{"home.example.org now points at 203.0.113.7 (good)."});
    auto requests = dyn.Requests();
    QCOMPARE(requests.size(), size_t(1));
    QCOMPARE(requests[0].path, std::string("/nic/update?hostname=home.example.org&myip=203.0.113.7"));
    // HTTP Basic carries user name and password together, so this header matches only if the edit
    // kept the old password and did not store the blank.
    QCOMPARE(requests[0].Header("Authorization"), std::string("Basic dXNlckBleGFtcGxlLm9yZzpkeW4tcGFzc3dvcmQtNGMzYg=="));
    // The fifth column is left out of the comparison; the address before it and the result after
    // it are what the update must have set.
    QVERIFY2(w.Rows()[0].startsWith("dyn|dyndns2|home.example.org|203.0.113.7|") && w.Rows()[0].endsWith("|good"),
             qPrintable(w.Rows()[0]));

    // A new password typed replaces it; the refusal is told without it.
    w.dialogs.Clear();
    w.Fill("btnEditDnsEntry", QString(), {{"txtDnsPassword", "not-the-password"}});
    w.Choose("dyn");
    QTest::mouseClick(Control<QPushButton>(*w.form, "btnUpdateDnsEntry"), Qt::LeftButton);
    const QStringList messages = w.dialogs.Texts(Kind::Message);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith("The DNS entry dyn was not updated.\n\n") && messages[0].contains("401"),
             qPrintable(messages[0]));
    // The entry is still named in the message, but the password that was refused must not be
    // quoted.
    QVERIFY(!messages[0].contains("not-the-password"));
    QVERIFY2(w.Rows()[0].endsWith("|suspended: HTTP 401"), qPrintable(w.Rows()[0]));
    // One request from the first press and one from this one: the refused update was not tried
    // again.
    QCOMPARE(dyn.Requests().size(), size_t(2));
}

void MainWindowDnsTest::removeAsksFirst() {
    ServiceProcess service;
    // Stored before the window exists, so the row can reach the list only by being read from the
    // service.
    ControlClient(service.ClientOptions())
        .SaveDnsEntry({{"Action", "add"}, {"Entry", "duck"}, {"Protocol", "duckdns"}, {"Hostname", "myhome"},
                       {"Token", "duck-token-5"}});
    Window w(service.ClientOptions());
    w.OnDnsPage();
    QCOMPARE(w.List()->topLevelItemCount(), 1);
    // Loading the list chooses no row, and without one there is nothing to remove.
    QVERIFY(!Control<QPushButton>(*w.form, "btnRemoveDnsEntry")->isEnabled());
    w.Choose("duck");
    QVERIFY(Control<QPushButton>(*w.form, "btnRemoveDnsEntry")->isEnabled());

    w.dialogs.yesNoAnswers = {false};
    QTest::mouseClick(Control<QPushButton>(*w.form, "btnRemoveDnsEntry"), Qt::LeftButton);
    const auto questions = w.dialogs.Of(Kind::Question);
    QCOMPARE(questions.size(), size_t(1));
    QCOMPARE(questions[0].caption, QStringLiteral("Remove DNS Entry"));
    QCOMPARE(questions[0].text, QStringLiteral("Remove the DNS entry duck (myhome)? Its name is no longer updated; the "
                                               "record stays as it is."));
    // After No the entry must survive in both places, in the service and in the list.
    QCOMPARE(Stored(service).size(), size_t(1));
    QCOMPARE(w.List()->topLevelItemCount(), 1);

    w.dialogs.yesNoAnswers = {true};
    QTest::mouseClick(Control<QPushButton>(*w.form, "btnRemoveDnsEntry"), Qt::LeftButton);
    QCOMPARE(Stored(service).size(), size_t(0));
    QCOMPARE(w.List()->topLevelItemCount(), 0);
    // The last row took the selection with it, so the button goes back to disabled.
    QVERIFY(!Control<QPushButton>(*w.form, "btnRemoveDnsEntry")->isEnabled());
    QCOMPARE(w.dialogs.Count(Kind::Message), 0);
}

void MainWindowDnsTest::updateNowSetsTheNameAtBind() {
    using Server = test::AuthoritativeServer;
    // Needs programs of the machine it runs on; without them the test is reported as skipped and
    // not as failed.
    if (!Server::Available(Server::Kind::Bind)) QSKIP("BIND 9 (named, tsig-keygen) is not installed");
    Server bind(Server::Kind::Bind);
    CheckedService checked;
    Window w(checked.service->ClientOptions());
    w.OnDnsPage();
    // The key's secret comes from the server object but its name is written out, and TSIG needs
    // both to match, so the name has to stay the one the BIND under test uses.
    w.Fill("btnAddDnsEntry", "rfc2136", {{"txtDnsName", "home"}, {"txtDnsHostname", "home.example.test"},
                                         {"txtDnsServer", QString::fromStdString(bind.DnsServer())},
                                         {"txtDnsKeyName", "ddns-key"},
                                         {"txtDnsKeySecret", QString::fromStdString(bind.KeySecret())},
                                         {"txtDnsTTL", "60"}});
    QCOMPARE(w.dialogs.Count(Kind::Message), 0);
    // Saving the entry leaves the record alone: the name server still gives its starting address
    // until Update Now is pressed.
    QCOMPARE(bind.Dig("home.example.test", "A"), std::vector<std::string>{"192.0.2.1"});
    w.Choose("home");
    QTest::mouseClick(Control<QPushButton>(*w.form, "btnUpdateDnsEntry"), Qt::LeftButton);
    QCOMPARE(w.dialogs.Texts(Kind::Message), QStringList{"home.example.test now points at 203.0.113.7 (NOERROR)."});
    // Asks the name server itself, so the change is proved by the record and not by the window's
    // message.
    QCOMPARE(bind.Dig("home.example.test", "A"), std::vector<std::string>{kAddress});
    QVERIFY2(w.Rows()[0].startsWith("home|rfc2136|home.example.test|203.0.113.7|") && w.Rows()[0].endsWith("|NOERROR"),
             qPrintable(w.Rows()[0]));
}

void MainWindowDnsTest::olderServiceGetsTheNoteAndTheRestWorks() {
    // A service before the DNS commands: it closes them without a reply.
    FakeControlServer older;
    older.SetReply("GetSettings", FakeControlServer::SettingsReply("OLDBOX", "203.0.113.9", "10.0.0.2",
                                                                   test::FilledSettings()));
    // The leading 3 counts the values that follow it; the "0" for the providers below is such a
    // count for an empty list.
    older.SetReply("UpdateStatus", {"3", "OLDBOX", "203.0.113.9", "10.0.0.2"});
    older.SetReply("GetCellularProviders", {"0"});
    Window w(older.ClientOptions());
    // The window's creation asks nothing new.
    QCOMPARE(older.Count("GetDnsEntries"), 0);
    TFormMain& f = w.OnDnsPage();
    QCOMPARE(older.Count("GetDnsEntries"), 1);
    // A command closed without a reply is shown on the page by its label and must not raise a
    // dialog.
    QVERIFY(w.dialogs.records.empty());
    QVERIFY(!Control<QLabel>(f, "lblDnsUnsupported")->isHidden());
    QCOMPARE(Control<QLabel>(f, "lblDnsUnsupported")->text(),
             QStringLiteral("The Corvane service on this computer does not support DNS updates. Update the service to "
                            "use them."));
    for (const char* button : {"btnAddDnsEntry", "btnEditDnsEntry", "btnRemoveDnsEntry", "btnUpdateDnsEntry"})
        QVERIFY2(!Control<QPushButton>(f, button)->isEnabled(), button);
    QVERIFY(!w.List()->isEnabled());
    // Shown again, the page does not ask again; the rest of the window keeps its service.
    Control<QTabWidget>(f, "AdvOfficePager1")->setCurrentWidget(Control<QWidget>(f, "tabStatus"));
    const int asked = older.Count("GetDnsEntries");   // the Status page's line per entry asks too
    w.OnDnsPage();
    QCOMPARE(older.Count("GetDnsEntries"), asked);
    QCOMPARE(f.PublicIP, std::string("203.0.113.9"));
    // The refused DNS command must not have cost the window its service: an old command still goes
    // through and leaves the address as it was.
    f.UpdateStatus();
    QCOMPARE(f.PublicIP, std::string("203.0.113.9"));
    QVERIFY(w.dialogs.records.empty());
}

QTEST_MAIN(MainWindowDnsTest)
#include "main_window_dns_test.moc"
