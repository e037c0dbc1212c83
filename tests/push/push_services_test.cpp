#include "push/push_services.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "support/expected_request.h"

namespace corvane {
namespace {

using nlohmann::json;
using test::ExpectedRequest;
using test::ExpectRequest;

const NotifyMessage kMessage{"Corvane Alert", "Backup done"};

TEST(NotifyServices, EachUrlFormBecomesTheRequestsOfItsService) {
    const std::string kJson = "Content-Type: application/json";
    struct Case {
        std::string url, kind;
        std::vector<ExpectedRequest> requests;
    } cases[] = {
        {"ntfy://:tk_abc@ntfy.example.com/backups?title=NAS&priority=high&tags=floppy_disk", "ntfy",
         {{"POST", "https://ntfy.example.com/backups",
           {"Content-Type: text/plain; charset=utf-8", "Title: NAS", "Priority: High", "Tags: floppy_disk",
            "Authorization: Basic OnRrX2FiYw=="},
           "Backup done"}}},
        {"NTFY://ntfy.sh:8080/home_1?scheme=http&Priority=5&cache=no&firebase=NO&click=https%3A%2F%2Fx.example", "ntfy",
         {{"POST", "http://ntfy.sh:8080/home_1",
           {"Content-Type: text/plain; charset=utf-8", "Title: Corvane Alert", "Priority: Max", "Click: https://x.example",
            "Cache: no", "Firebase: no"},
           "Backup done"}}},
        {"discord://AbC_tok@693853386302554172?title=NAS", "discord",
         {{"POST", "https://discord.com/api/webhooks/693853386302554172/AbC_tok?wait=true", {kJson},
           R"({"embeds":[{"title":"NAS","description":"Backup done","color":5298687}]})"}}},
        {"discord://tok@42?username=Home%20Box&color=0xFF0000&thread_id=7", "discord",
         {{"POST", "https://discord.com/api/webhooks/42/tok?wait=true&thread_id=7", {kJson},
           R"({"embeds":[{"title":"Corvane Alert","description":"Backup done","color":16711680}],"username":"Home Box"})"}}},
        {"slack://hook:T00000000A-B00000000A-XXXXXXXXXXXXXXXXXXXXXXXX@webhook?color=%23ff0000", "slack",
         {{"POST", "https://hooks.slack.com/services/T00000000A/B00000000A/XXXXXXXXXXXXXXXXXXXXXXXX", {kJson},
           R"({"text":"Corvane Alert","attachments":[{"text":"Backup done","color":"#ff0000"}]})"}}},
        {"slack://corvane@T00000000A/B00000000A/XXXXXXXXXXXXXXXXXXXXXXXX", "slack",
         {{"POST", "https://hooks.slack.com/services/T00000000A/B00000000A/XXXXXXXXXXXXXXXXXXXXXXXX", {kJson},
           R"({"text":"Corvane Alert","username":"corvane","attachments":[{"text":"Backup done"}]})"}}},
        {"slack://xoxb:123456789012-1234567890123-abcdefabcdefabcdefabcdef@C0123CHAN?title=NAS", "slack",
         {{"POST", "https://slack.com/api/chat.postMessage",
           {kJson, "Authorization: Bearer xoxb-123456789012-1234567890123-abcdefabcdefabcdefabcdef"},
           R"({"text":"NAS","attachments":[{"text":"Backup done"}],"channel":"C0123CHAN"})"}}},
        {"gotify://gotify.example.com/AzyoeNS.D4iJLVa?title=NAS&priority=5", "gotify",
         {{"POST", "https://gotify.example.com/message?token=AzyoeNS.D4iJLVa", {kJson},
           R"({"message":"Backup done","title":"NAS","priority":5})"}}},
        {"gotify://[::1]:8080/sub/AzyoeNS.D4iJLVa/?disabletls=yes&useheader=yes", "gotify",
         {{"POST", "http://[::1]:8080/sub/message", {kJson, "X-Gotify-Key: AzyoeNS.D4iJLVa"},
           R"({"message":"Backup done","title":"Corvane Alert","priority":0})"}}},
        {"telegram://123456:ABC-def_ghi@telegram?chats=@home_chan,-1001234567890:42&notification=no", "telegram",
         {{"POST", "https://api.telegram.org/bot123456:ABC-def_ghi/sendMessage", {kJson},
           R"({"text":"<b>Corvane Alert</b>\nBackup done","chat_id":"@home_chan","parse_mode":"HTML",
               "disable_web_page_preview":false,"disable_notification":true})"},
          {"POST", "https://api.telegram.org/bot123456:ABC-def_ghi/sendMessage", {kJson},
           R"({"text":"<b>Corvane Alert</b>\nBackup done","chat_id":"-1001234567890","message_thread_id":42,
               "parse_mode":"HTML","disable_web_page_preview":false,"disable_notification":true})"}}},
        {"telegram://1:x@telegram?channels=5&title=&parsemode=markdown", "telegram",
         {{"POST", "https://api.telegram.org/bot1:x/sendMessage", {kJson},
           R"({"text":"Backup done","chat_id":"5","parse_mode":"Markdown","disable_web_page_preview":false,
               "disable_notification":false})"}}},
        {"pushover://shoutrrr:azGDORePK8gMaC0QOYAMyEEuzJnyUi@uQiRzpo4DXghDmr9QzzfQu27cmVRsG/?devices=phone&title=NAS&priority=1",
         "pushover",
         {{"POST", "https://api.pushover.net/1/messages.json", {"Content-Type: application/x-www-form-urlencoded"},
           "device=phone&message=Backup+done&priority=1&title=NAS&token=azGDORePK8gMaC0QOYAMyEEuzJnyUi"
           "&user=uQiRzpo4DXghDmr9QzzfQu27cmVRsG"}}},
        {"mattermost://bot@chat.example.com:8065/hooktoken123/town-square?icon=:ghost:", "mattermost",
         {{"POST", "https://chat.example.com:8065/hooks/hooktoken123", {kJson},
           R"({"text":"Corvane Alert\nBackup done","username":"bot","channel":"town-square","icon_emoji":":ghost:"})"}}},
        {"generic://hooks.example.com/api/notify?template=json&@Authorization=Bearer%20abc&$source=nas", "generic",
         {{"POST", "https://hooks.example.com/api/notify",
           {kJson, "Accept: application/json", "Authorization: Bearer abc"},
           R"({"message":"Backup done","title":"Corvane Alert","source":"nas"})"}}},
        {"generic://h.example:8443/p?method=put&disabletls=1&@userAgent=x&__method=keep&q=1", "generic",
         {{"PUT", "http://h.example:8443/p?method=keep&q=1",
           {"Content-Type: text/plain; charset=utf-8", "Accept: text/plain; charset=utf-8", "User-Agent: x"},
           "Backup done"}}},
        {"generic+https://example.com/hook?template=json&title=x", "generic",
         {{"POST", "https://example.com/hook?template=json&title=x",
           {"Content-Type: text/plain; charset=utf-8", "Accept: text/plain; charset=utf-8"}, "Backup done"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(NotifyKind(c.url), c.kind);
        const auto requests = NotifyRequests(c.url, kMessage);
        ASSERT_EQ(requests.size(), c.requests.size());
        for (std::size_t i = 0; i < requests.size(); ++i) ExpectRequest(requests[i].http, c.requests[i]);
    }
}

TEST(NotifyServices, DiscordPutsEachLineInAnEmbedAndAtMostTenInARequest) {
    std::string text;
    for (int i = 1; i <= 12; ++i) text += "line " + std::to_string(i) + "\n\n";
    const auto requests = NotifyRequests("discord://t@1", {"T", text});
    ASSERT_EQ(requests.size(), 2u);
    const auto first = json::parse(requests[0].http.body);
    const auto second = json::parse(requests[1].http.body);
    ASSERT_EQ(first["embeds"].size(), 10u);
    ASSERT_EQ(second["embeds"].size(), 2u);
    EXPECT_EQ(first["embeds"][0]["title"], "T");
    EXPECT_FALSE(first["embeds"][1].contains("title"));
    EXPECT_EQ(second["embeds"][1]["description"], "line 12");
}

TEST(NotifyServices, InvalidTargetsAreRefusedWithAReasonThatNeverQuotesThem) {
    struct Case {
        std::string url, reason;
    } cases[] = {
        {"SECRETx", "does not start with a scheme"},
        {"https://SECRETx.example/hook", "the scheme is not one of discord, generic, gotify, matrix, mattermost, ntfy"},
        {"ntfy://ntfy.sh", "ntfy needs one topic"},
        {"ntfy://ntfy.sh/a/SECRETx", "ntfy needs one topic"},
        {"ntfy://ntfy.sh/SECRETx?SECRETy=1", "option 1 of the query is not one that ntfy takes"},
        {"ntfy://ntfy.sh/SECRETx?priority=SECRETy", "the option priority is not"},
        {"ntfy://ntfy.sh/SECRETx?title=a%0D%0AX-Evil:%201", "the value for Title holds a line break"},
        {"ntfy://ntfy.sh/SECRET x", "blank or a control character"},
        {"ntfy://ntfy.sh/SECRETx#frag", "holds a #"},
        {"ntfy://ntfy.sh:99999/SECRETx", "port is not a number"},
        {"ntfy://ntfy.sh/SECRETx%zz", "a % is not followed"},
        {"discord://SECRETx@SECRETy", "discord needs the web hook's number"},
        {"discord://1234", "discord needs the web hook's token"},
        {"discord://SECRETx@1234/raw", "not raw JSON"},
        {"slack://hook:SECRETx@webhook", "slack://hook:AAA-BBB-CCC@webhook"},
        {"slack://SECRETx", "slack takes"},
        {"gotify://gotify.example", "gotify needs the application token"},
        {"gotify://u:SECRETx@gotify.example/Atoken", "gotify takes no user name"},
        {"telegram://123:SECRETx@telegram", "telegram needs chats="},
        {"telegram://SECRETx@telegram?chats=1", "telegram needs the bot token"},
        {"telegram://123:SECRETx@api.example?chats=1", "host is the word telegram"},
        {"telegram://123:SECRETx@telegram?chats=SECRETy", "neither @name nor a number"},
        {"pushover://SECRETx@user", "pushover needs the application token"},
        {"pushover://x:SECRETx@user/?priority=2", "priority is not -2, -1, 0 or 1"},
        {"mattermost://chat.example", "mattermost needs the hook's token"},
        {"generic://h.example/p?$SECRETx=1", "needs template=json"},
        {"generic://h.example/p?template=xml", "template is json or nothing"},
        {"generic+ftp://h.example/SECRETx", "the scheme is not one of"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        try {
            CheckNotifyURL(c.url);
            ADD_FAILURE() << "accepted";
        } catch (const NotifyURLError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.reason), std::string::npos) << what;
            EXPECT_EQ(what.find("SECRET"), std::string::npos) << what;
        }
    }
}

TEST(NotifyServices, ValueLinesKeepTheirNumbers) {
    EXPECT_EQ(NotifyTargetLines("ntfy://ntfy.sh/a\r\n\n  # a comment\n\tdiscord://t@1  \nx"),
              (std::vector<NotifyTargetLine>{{1, "ntfy://ntfy.sh/a"}, {4, "discord://t@1"}, {5, "x"}}));
    EXPECT_TRUE(NotifyTargetLines("").empty());
    EXPECT_TRUE(NotifyTargetLines("\n \n#\n").empty());
}

TEST(NotifyServices, OnlySchemeAndHostAreShown) {
    const std::pair<std::string, std::string> cases[] = {
        {"ntfy://:tk_SECRET@ntfy.example.com:8443/SECRET?title=SECRET", "ntfy://ntfy.example.com:8443"},
        {"discord://SECRET@693853386302554172", "discord://693853386302554172"},
        {"telegram://1:SECRET@telegram?chats=1", "telegram://telegram"},
        {"generic+https://hooks.example/SECRET", "generic+https://hooks.example"},
        {"gotify://h.example/SECRET#x", "gotify://(not shown)"},
        {"SECRET", "(not a URL)"},
        {"pushover://x:SECRET@SECRETuser/?devices=a", "pushover://(user key)"},
        {"slack://T0SECRET0A/B00000000A/XXXXXXXXXXXXXXXXXXXXXXXX", "slack://(web hook)"},
        {"slack://xoxb:1-2-SECRET@C0123CHAN", "slack://C0123CHAN"},
    };
    for (const auto& [url, shown] : cases) EXPECT_EQ(NotifyTargetForDisplay(url), shown);
    for (const auto& url : {"https://u:SECRET@push.example:8443/message?token=SECRET#SECRET", "https://push.example:8443/SECRET"})
        EXPECT_EQ(UrlForLog(url), "https://push.example:8443");
    EXPECT_EQ(UrlForLog("not a url SECRET"), "(address not shown)");
}

}  // namespace
}  // namespace corvane
