// What each service's add form becomes: the request the service would send for it, so that a
// token with URL characters in it, a plain-http server and a list of chats arrive as typed.
#include <QTest>

#include "alerts/notify_services.h"
#include "desktop/notify_target_forms.h"

using namespace corvane;
using F = NotifyField;

namespace {

const NotifyServiceForm& Form(const std::string& name) {
    for (const NotifyServiceForm& form : NotifyServiceForms())
        if (form.name == name) return form;
    throw std::runtime_error("no form " + name);
}

}  // namespace

class NotifyTargetFormsTest : public QObject {
    Q_OBJECT

private slots:
    void eachFormBecomesTheServicesRequest();
    void formsRefuseBlankOrMisshapenFields();
};

void NotifyTargetFormsTest::eachFormBecomesTheServicesRequest() {
    struct Case {
        std::string service;
        NotifyFormValues values;
        std::string url;          // the first request's address
        std::string inRequest;    // a header line or a part of the body
    };
    const std::vector<Case> cases{
        {"ntfy", {{F::Server, " ntfy.sh "}, {F::Topic, "home_alerts"}}, "https://ntfy.sh/home_alerts", "Title: Corvane Alert"},
        {"ntfy", {{F::Server, "http://127.0.0.1:8080/"}, {F::Topic, "t"}, {F::Token, "tk_a@b/c"}},
         "http://127.0.0.1:8080/t", "Authorization: Basic OnRrX2FAYi9j"},
        {"Discord", {{F::WebhookID, "693853386302554172"}, {F::Token, "AbC_tok-1"}},
         "https://discord.com/api/webhooks/693853386302554172/AbC_tok-1?wait=true", "Corvane Alert"},
        {"Slack", {{F::Token, "T00000000/B00000000/XXXXXXXXXXXXXXXXXXXXXXXX"}},
         "https://hooks.slack.com/services/T00000000/B00000000/XXXXXXXXXXXXXXXXXXXXXXXX", "Corvane Alert"},
        {"Mattermost", {{F::Server, "chat.example.com"}, {F::Token, "hooktoken"}, {F::Channel, "ops"}},
         "https://chat.example.com/hooks/hooktoken", "\"channel\":\"ops\""},
        {"Gotify", {{F::Server, "http://gotify.lan:8008"}, {F::Token, "AzyoeNS.D4iJLVa"}},
         "http://gotify.lan:8008/message?token=AzyoeNS.D4iJLVa", "\"title\":\"Corvane Alert\""},
        {"Telegram", {{F::Token, "123456:AbC-d_e"}, {F::Chats, "@mychannel, -1001234567890"}},
         "https://api.telegram.org/bot123456:AbC-d_e/sendMessage", "\"chat_id\":\"@mychannel\""},
        {"Pushover", {{F::UserKey, "uQiRzpo4DXghDmr9QzzfQu27cmVRsG"}, {F::Token, "azGDORePK8gMaC0QOYAMyEEuzJnyUi"},
                      {F::Devices, "phone, tablet"}},
         "https://api.pushover.net/1/messages.json", "device=phone%2Ctablet"},
        {"Web hook", {{F::Address, "https://hooks.example.com/api/notify?key=a%20b"}},
         "https://hooks.example.com/api/notify?key=a%20b", "Corvane"},
    };
    const NotifyMessage message{"Corvane Alert", "Corvane: the public IP address changed"};
    for (const Case& c : cases) {
        const std::string url = NotifyTargetURL(Form(c.service), c.values);
        std::vector<NotifyRequest> requests;
        try {
            requests = NotifyRequests(url, message);
        } catch (const std::exception& e) {
            QFAIL(qPrintable(QString::fromStdString(c.service + ": " + url + ": " + e.what())));
        }
        QVERIFY2(!requests.empty(), c.service.c_str());
        const HttpRequest& http = requests[0].http;
        QCOMPARE(http.url, c.url);
        std::string all = http.body;
        for (const auto& header : http.headers) all += "\n" + header;
        QVERIFY2(all.find(c.inRequest) != std::string::npos, qPrintable(QString::fromStdString(c.service + ": " + all)));
    }
    // Each chat of the list is a request of its own.
    QCOMPARE(NotifyRequests(NotifyTargetURL(Form("Telegram"), cases[6].values), message).size(), size_t(2));
}

void NotifyTargetFormsTest::formsRefuseBlankOrMisshapenFields() {
    struct Case {
        std::string service;
        NotifyFormValues values;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"ntfy", {{F::Server, "ntfy.sh"}, {F::Topic, "   "}}, "The Topic cannot be blank."},
        {"ntfy", {{F::Server, "ntfy.sh/x?secret"}, {F::Topic, "t"}}, "The Server must be a server name"},
        {"Discord", {{F::WebhookID, "69/38@secret"}, {F::Token, "t"}}, "The Webhook ID may hold only"},
        {"Web hook", {{F::Address, "ftp://secret.example/x"}}, "The Address must start with http:// or https://."},
        {"Telegram", {{F::Chats, "@c"}}, "The Bot Token cannot be blank."},
    };
    for (const Case& c : cases) {
        try {
            NotifyTargetURL(Form(c.service), c.values);
            QFAIL(qPrintable(QString::fromStdString(c.service + " took " + c.reason)));
        } catch (const NotifyFormError& e) {
            const std::string what = e.what();
            QVERIFY2(what.starts_with(c.reason), e.what());
            QVERIFY2(what.find("secret") == std::string::npos, e.what());
        }
    }
}

QTEST_MAIN(NotifyTargetFormsTest)
#include "notify_target_forms_test.moc"
