// What each service's add form becomes: the request the service would send for it, so that a
// token with URL characters in it, a plain-http server and a list of chats arrive as typed.
#include <gtest/gtest.h>

#include "push/push_form.h"
#include "push/push_service.h"
#include "push/push_services.h"

namespace corvane {
namespace {

using F = PushField;

const PushService& Form(const std::string& label) {
    for (const PushService* service : PushServicesByLabel())
        if (service->label == label) return *service;
    throw std::runtime_error("no form " + label);
}

TEST(PushForms, EachFormBecomesTheServicesRequest) {
    struct Case {
        std::string service;
        PushFormValues values;
        std::string url;          // the first request's address; empty: inRequest is the whole URL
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
        {"Matrix", {{F::Server, "matrix.example.org:8448"}, {F::User, "nas"}, {F::Token, "p@ss/w:rd"},
                    {F::Rooms, "#home:example.org, !abc:example.org"}},
         "", "matrix://nas:p%40ss%2Fw%3Ard@matrix.example.org:8448/?rooms=%23home%3Aexample.org,%21abc%3Aexample.org"},
        {"Matrix", {{F::Server, "http://127.0.0.1:8008"}, {F::Token, "syt_token"}}, "",
         "matrix://:syt_token@127.0.0.1:8008/?disabletls=yes"},
        {"Web hook", {{F::Address, "https://hooks.example.com/api/notify?key=a%20b"}},
         "https://hooks.example.com/api/notify?key=a%20b", "Corvane"},
    };
    const NotifyMessage message{"Corvane Alert", "Corvane: the public IP address changed"};
    for (const Case& c : cases) {
        const std::string url = PushTargetURL(Form(c.service), c.values);
        if (c.url.empty()) {
            // A service whose requests follow from its answers: the URL itself, and that it is valid.
            EXPECT_EQ(url, c.inRequest);
            EXPECT_NO_THROW(CheckNotifyURL(url)) << url;
            continue;
        }
        std::vector<NotifyRequest> requests;
        try {
            requests = NotifyRequests(url, message);
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.service << ": " << url << ": " << e.what();
            continue;
        }
        ASSERT_FALSE(requests.empty()) << c.service;
        const HttpRequest& http = requests[0].http;
        EXPECT_EQ(http.url, c.url);
        std::string all = http.body;
        for (const auto& header : http.headers) all += "\n" + header;
        EXPECT_NE(all.find(c.inRequest), std::string::npos) << c.service << ": " << all;
    }
    // Each chat of the list is a request of its own.
    EXPECT_EQ(NotifyRequests(PushTargetURL(Form("Telegram"), cases[6].values), message).size(), size_t(2));
}

TEST(PushForms, FormsRefuseBlankOrMisshapenFields) {
    struct Case {
        std::string service;
        PushFormValues values;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"ntfy", {{F::Server, "ntfy.sh"}, {F::Topic, "   "}}, "The Topic cannot be blank."},
        {"ntfy", {{F::Server, "ntfy.sh/x?secret"}, {F::Topic, "t"}}, "The Server must be a server name"},
        {"Discord", {{F::WebhookID, "69/38@secret"}, {F::Token, "t"}}, "The Web Hook ID may hold only"},
        {"Web hook", {{F::Address, "ftp://secret.example/x"}}, "The Address must start with http:// or https://."},
        {"Telegram", {{F::Chats, "@c"}}, "The Bot Token cannot be blank."},
    };
    for (const Case& c : cases) {
        try {
            PushTargetURL(Form(c.service), c.values);
            ADD_FAILURE() << c.service << " took " << c.reason;
        } catch (const PushFormError& e) {
            const std::string what = e.what();
            EXPECT_TRUE(what.starts_with(c.reason)) << what;
            EXPECT_EQ(what.find("secret"), std::string::npos) << what;
        }
    }
}

}  // namespace
}  // namespace corvane
