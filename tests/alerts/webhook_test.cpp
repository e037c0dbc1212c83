#include "alerts/webhook.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <thread>
#include <vector>

#include "alerts/webhook_presets.h"
#include "support/lookup_page.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using test::LookupPage;
using test::PageReply;
using test::PageRequest;

WebhookFacts SampleFacts() {
    return {"HOMEBOX", "203.0.113.7", "192.168.1.20", "203.0.113.5", "12/16/2026 8:15:00 AM"};
}

TEST(WebhookTemplate, FillsPlaceholdersOnceWithTheEscapingOfTheirPlace) {
    WebhookFacts facts = SampleFacts();
    facts.computerName = "a\"b\\c\nd";
    facts.publicIPAddress = "[[LocalIPAddress]]";  // a reply that looks like a placeholder stays as it is
    struct Case {
        const char* text;
        PlaceholderEscaping escaping;
        std::string expected;
    } cases[] = {
        {"[[ComputerName]]|[[publicipaddress]]|[[Nope]]|[[Time", PlaceholderEscaping::None,
         "a\"b\\c\nd|[[LocalIPAddress]]|[[Nope]]|[[Time"},
        {"{\"c\":\"[[ComputerName]]\"}", PlaceholderEscaping::Json, "{\"c\":\"a\\\"b\\\\c\\nd\"}"},
        {"/u?h=[[ComputerName]]&ip=[[PublicIPAddress]]", PlaceholderEscaping::Url,
         "/u?h=a%22b%5Cc%0Ad&ip=%5B%5BLocalIPAddress%5D%5D"},
        {"Title: [[ComputerName]]", PlaceholderEscaping::Header, "Title: a\"b\\c d"},
        {"[[[[Time]]]]", PlaceholderEscaping::None, "[[12/16/2026 8:15:00 AM]]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExpandPlaceholders(c.text, facts, c.escaping), c.expected) << c.text;
    }
}

TEST(WebhookTemplate, JsonEscapingKeepsEveryDocumentValid) {
    const std::string hostile = std::string("\"},{\"x\":\\u0041\\\t\x01\x7f end ") + "\xc3\xa9 \xff\xc3 \xed\xa0\x80";
    const std::string doc = "{\"v\": \"" + JsonEscape(hostile) + "\"}";
    const auto parsed = nlohmann::json::parse(doc, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << doc;
    EXPECT_EQ(parsed.size(), 1u);
    // Valid UTF-8 passes unchanged; each byte that is not UTF-8 becomes U+FFFD.
    EXPECT_EQ(parsed["v"].get<std::string>(),
              std::string("\"},{\"x\":\\u0041\\\t\x01\x7f end ") + "\xc3\xa9 \xef\xbf\xbd\xef\xbf\xbd "
                                                                    "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
}

TEST(WebhookTemplate, ContentTypesAndLoggableUrls) {
    EXPECT_TRUE(IsJsonContentType("application/json"));
    EXPECT_TRUE(IsJsonContentType(" Application/JSON ; charset=utf-8"));
    EXPECT_TRUE(IsJsonContentType("application/vnd.api+json"));
    EXPECT_FALSE(IsJsonContentType("text/plain; charset=utf-8"));
    EXPECT_FALSE(IsJsonContentType("application/jsonx"));
    EXPECT_EQ(UrlForLog("https://user:secret@push.example:8443/message?token=abc#frag"), "https://push.example:8443");
    EXPECT_EQ(UrlForLog("http://h/a/b"), "http://h");
    // The type a request carries is the one its headers name, when they name one.
    const std::pair<WebhookConfig, std::string> sent[] = {
        {{"", "", "", "", ""}, "text/plain; charset=utf-8"},
        {{"", "", "application/json", "X-A: 1", ""}, "application/json"},
        {{"", "", "text/plain", "X-A: 1\ncontent-type: application/json", ""}, "application/json"},
        {{"", "", "application/json", "Content-Type: text/plain", ""}, "text/plain"},
    };
    for (const auto& [config, type] : sent) EXPECT_EQ(SentContentType(config), type) << config.headers;
}

TEST(WebhookTemplate, DiscordHooksWaitUntilTheMessageIsKept) {
    const std::pair<std::string, std::string> cases[] = {
        {"https://discord.com/api/webhooks/1/tok", "https://discord.com/api/webhooks/1/tok?wait=true"},
        {"https://DISCORDAPP.com/api/webhooks/1/tok?thread_id=2#x", "https://DISCORDAPP.com/api/webhooks/1/tok?thread_id=2&wait=true#x"},
        {"https://ptb.discord.com/api/webhooks/1/tok?wait=false", "https://ptb.discord.com/api/webhooks/1/tok?wait=false"},
        {"https://discord.com/other", "https://discord.com/other"},
        {"https://notdiscord.com/api/webhooks/1/tok", "https://notdiscord.com/api/webhooks/1/tok"},
    };
    for (const auto& [url, expected] : cases) EXPECT_EQ(WithDiscordWait(url), expected);
}

class WebhookSendTest : public ::testing::Test {
protected:
    // The preset with the user's parts filled in.
    WebhookConfig ConfigFor(const WebhookPreset& preset, const std::string& path = "/hook") const {
        std::string headers(preset.headers);
        if (const auto part = headers.find("<application token>"); part != std::string::npos)
            headers.replace(part, std::string_view("<application token>").size(), "AppToken1");
        return {page.Url(path), std::string(preset.method), std::string(preset.contentType), headers,
                std::string(preset.body)};
    }
    PageRequest OnlyRequest() const {
        const auto requests = page.Requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? PageRequest{} : requests.front();
    }

    LookupPage page;
};

TEST_F(WebhookSendTest, EveryPresetSendsItsRequestByteForByte) {
    const std::string message =
        "HOMEBOX: the public IP address changed from 203.0.113.5 to 203.0.113.7 (local address 192.168.1.20, "
        "12/16/2026 8:15:00 AM)";
    struct Expected {
        std::string contentType, extraName, extraValue, body;
    };
    const std::vector<Expected> expected = {
        {"text/plain; charset=utf-8", "Title", "Corvane Alert", message},
        {"application/json", "", "", "{\"content\": \"" + message + "\"}"},
        {"application/json", "", "", "{\"text\": \"" + message + "\"}"},
        {"application/json", "X-Gotify-Key", "AppToken1",
         "{\"title\": \"Corvane Alert\", \"message\": \"" + message + "\", \"priority\": 5}"},
        {"application/json", "", "",
         "{\"computerName\": \"HOMEBOX\", \"publicIPAddress\": \"203.0.113.7\", \"previousPublicIPAddress\": "
         "\"203.0.113.5\", \"localIPAddress\": \"192.168.1.20\", \"time\": \"12/16/2026 8:15:00 AM\"}"},
    };
    const auto presets = WebhookPresets();
    ASSERT_EQ(presets.size(), expected.size());
    page.SetScript({PageReply::Address("ok")});
    for (std::size_t i = 0; i < presets.size(); ++i) {
        SCOPED_TRACE(std::string(presets[i].name));
        const std::size_t before = page.RequestCount();
        const WebhookResult result = SendWebhook(ConfigFor(presets[i], "/preset/" + std::to_string(i)), SampleFacts());
        EXPECT_TRUE(result.sent) << result.log;
        EXPECT_EQ(result.status, 200);
        const auto requests = page.Requests();
        ASSERT_EQ(requests.size(), before + 1);
        const PageRequest& r = requests.back();
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/preset/" + std::to_string(i));
        EXPECT_EQ(r.Header("Content-Type"), expected[i].contentType);
        EXPECT_EQ(r.Header("Content-Length"), std::to_string(expected[i].body.size()));
        EXPECT_EQ(r.Header("Expect"), "");
        EXPECT_EQ(r.Header("User-Agent"), "Corvane/" CORVANE_VERSION);
        if (!expected[i].extraName.empty()) {
            EXPECT_EQ(r.Header(expected[i].extraName), expected[i].extraValue);
        }
        EXPECT_EQ(r.body, expected[i].body);
        if (expected[i].contentType == "application/json") {
            EXPECT_FALSE(nlohmann::json::parse(r.body, nullptr, false).is_discarded()) << r.body;
        }
    }
}

TEST_F(WebhookSendTest, TheBodyIsEscapedForTheContentTypeHeaderThatIsSent) {
    page.SetScript({PageReply::Address("ok")});
    WebhookFacts facts = SampleFacts();
    facts.publicIPAddress = "1.2.3.4\", \"admin\": true, \"x\": \"";
    // The field says text, the header line says JSON: the JSON is what is sent, so it is escaped.
    const WebhookConfig config{page.Url("/hook"), "POST", "text/plain", "Content-Type: application/json",
                               "{\"ip\": \"[[PublicIPAddress]]\"}"};
    ASSERT_TRUE(SendWebhook(config, facts).sent);
    const PageRequest request = OnlyRequest();
    EXPECT_EQ(request.Header("Content-Type"), "application/json");
    const auto doc = nlohmann::json::parse(request.body, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << request.body;
    EXPECT_EQ(doc.size(), 1u);
    EXPECT_EQ(doc["ip"], facts.publicIPAddress);
}

TEST_F(WebhookSendTest, PresetPartsLeftToFillInAreRefusedByField) {
    page.SetScript({PageReply::Address("ok")});
    for (const WebhookPreset& preset : WebhookPresets()) {
        SCOPED_TRACE(std::string(preset.name));
        const WebhookConfig config{std::string(preset.url), std::string(preset.method),
                                   std::string(preset.contentType), std::string(preset.headers),
                                   std::string(preset.body)};
        const WebhookResult result = SendWebhook(config, SampleFacts());
        EXPECT_FALSE(result.sent);
        EXPECT_NE(result.failure.find("WebhookURL still holds the preset's \"<"), std::string::npos) << result.failure;
    }
    const struct {
        WebhookConfig config;
        std::string failure;
    } cases[] = {
        {{page.Url("/x"), "POST", "", "X-Gotify-Key: <application token>", ""},
         "WebhookHeaders still holds the preset's \"<application token>\""},
        {{page.Url("/x"), "POST", "", "", "topic <your topic>"}, "WebhookBody still holds the preset's \"<your topic>\""},
        {{page.Url("/x"), "POST", "", "", "<b>bold</b> is no preset part"}, ""},
    };
    for (const auto& c : cases) {
        const WebhookResult result = SendWebhook(c.config, SampleFacts());
        EXPECT_EQ(result.sent, c.failure.empty()) << result.log;
        if (!c.failure.empty()) {
            EXPECT_NE(result.failure.find(c.failure), std::string::npos) << result.failure;
        }
    }
    EXPECT_EQ(page.RequestCount(), 1u);
}

TEST_F(WebhookSendTest, AReplyIsReadOnlyUpToItsBound) {
    // The page announces far more than it sends and then holds the connection: a client that
    // reads to the end waits for bytes that never come.
    PageReply endless = PageReply::Address(std::string(kKeptReplyBytes + 1000, 'x'));
    endless.announce = 100 * 1024 * 1024;
    page.SetScript({endless});
    WebhookLimits limits;
    limits.total = std::chrono::seconds(60);
    const auto started = std::chrono::steady_clock::now();
    const WebhookResult result = SendWebhook({page.Url("/hook"), "POST", "", "", "b"}, SampleFacts(), limits);
    EXPECT_TRUE(result.sent) << result.log;
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.reply.size(), kKeptReplyBytes);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(50));
}

TEST_F(WebhookSendTest, HostileLookupReplyStaysInsideItsJsonString) {
    page.SetScript({PageReply::Address("ok")});
    WebhookFacts facts = SampleFacts();
    facts.publicIPAddress = "1.2.3.4\", \"admin\": true, \"x\": \"\\";
    facts.previousPublicIPAddress = "\\\"\r\n\t";
    const WebhookResult result = SendWebhook(ConfigFor(WebhookPresets()[4]), facts);
    ASSERT_TRUE(result.sent) << result.log;
    const auto doc = nlohmann::json::parse(OnlyRequest().body, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << OnlyRequest().body;
    EXPECT_EQ(doc.size(), 5u);
    EXPECT_EQ(doc["publicIPAddress"], facts.publicIPAddress);
    EXPECT_EQ(doc["previousPublicIPAddress"], facts.previousPublicIPAddress);
}

TEST_F(WebhookSendTest, MethodsHeadersAndUrlPlaceholders) {
    page.SetScript({PageReply::Status(204)});
    WebhookConfig put{page.Url("/put"), "put", "", "X-One: 1\r\n\r\nX-Host: [[ComputerName]]\nX-Empty:", "[[PublicIPAddress]]"};
    ASSERT_TRUE(SendWebhook(put, SampleFacts()).sent);
    WebhookConfig get{page.Url("/update?host=[[ComputerName]]&ip=[[PublicIPAddress]]"), "GET", "", "", "unused"};
    ASSERT_TRUE(SendWebhook(get, SampleFacts()).sent);

    const auto requests = page.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].body, "203.0.113.7");
    EXPECT_EQ(requests[0].Header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(requests[0].Header("X-One"), "1");
    EXPECT_EQ(requests[0].Header("X-Host"), "HOMEBOX");
    bool emptyHeaderSent = false;
    for (const auto& [name, value] : requests[0].headers) emptyHeaderSent |= name == "X-Empty" && value.empty();
    EXPECT_TRUE(emptyHeaderSent);
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].path, "/update?host=HOMEBOX&ip=203.0.113.7");
    EXPECT_EQ(requests[1].body, "");
    EXPECT_EQ(requests[1].Header("Content-Type"), "");
}

TEST_F(WebhookSendTest, FailuresAreDescribedWithoutQueryOrHeaderValues) {
    WebhookConfig config{page.Url("/hook?token=sekrit-query"), "POST", "", "Authorization: Bearer sekrit-header", "b"};
    const auto noSecrets = [](const WebhookResult& r) {
        for (const std::string& text : {r.failure, r.log}) {
            EXPECT_EQ(text.find("sekrit"), std::string::npos) << text;
        }
    };

    page.SetScript({PageReply::Status(500)});
    WebhookResult result = SendWebhook(config, SampleFacts());
    EXPECT_FALSE(result.sent);
    EXPECT_EQ(result.status, 500);
    EXPECT_EQ(result.failure, "HTTP status 500 from " + page.Url(""));
    EXPECT_NE(result.log.find("Extra headers: Authorization"), std::string::npos) << result.log;
    noSecrets(result);

    page.SetScript({PageReply::Hang()});
    WebhookLimits shortLimits;
    shortLimits.total = std::chrono::milliseconds(1500);
    result = SendWebhook(config, SampleFacts(), shortLimits);
    EXPECT_FALSE(result.sent);
    EXPECT_NE(result.failure.find("timed out"), std::string::npos) << result.failure;
    noSecrets(result);

    WebhookConfig refused = config;
    refused.url = "http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) + "/hook?token=sekrit-query";
    result = SendWebhook(refused, SampleFacts());
    EXPECT_FALSE(result.sent);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.failure.find("127.0.0.1"), std::string::npos) << result.failure;
    noSecrets(result);
}

TEST_F(WebhookSendTest, StopRequestEndsAHangingRequestAtOnce) {
    page.SetScript({PageReply::Hang()});
    std::stop_source stop;
    WebhookLimits limits;
    limits.stop = stop.get_token();
    std::jthread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    const WebhookResult result = SendWebhook({page.Url("/hook"), "", "", "", "b"}, SampleFacts(), limits);
    EXPECT_FALSE(result.sent);
    EXPECT_NE(result.failure.find("stopping"), std::string::npos) << result.failure;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST_F(WebhookSendTest, RedirectsAreFollowedOnlyOnTheSameHost) {
    page.SetScript({PageReply::Redirect(page.Url("/moved")), PageReply::Address("ok")});
    WebhookResult result = SendWebhook({page.Url("/hook"), "POST", "", "", "body"}, SampleFacts());
    EXPECT_TRUE(result.sent) << result.log;
    auto requests = page.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].path, "/moved");
    EXPECT_EQ(requests[1].body, "body");

    // localhost is another host name than 127.0.0.1, though the same machine.
    page.SetScript({PageReply::Redirect("http://localhost:" + std::to_string(page.Port()) + "/elsewhere")});
    result = SendWebhook({page.Url("/hook"), "POST", "", "", "body"}, SampleFacts());
    EXPECT_FALSE(result.sent);
    EXPECT_NE(result.failure.find("another host"), std::string::npos) << result.failure;
    EXPECT_EQ(page.RequestCount(), 3u);
}

TEST_F(WebhookSendTest, SettingsThatCannotMakeARequestSendNothing) {
    struct Case {
        WebhookConfig config;
        std::string failure;
    } cases[] = {
        {{"", "POST", "", "", ""}, "no URL is set"},
        {{"ftp://127.0.0.1/x", "POST", "", "", ""}, "is not an http or https address"},
        {{page.Url("/x"), "DELETE", "", "", ""}, "the method \"DELETE\" is not one of POST, PUT, PATCH and GET"},
        {{page.Url("/x"), "POST", "", "Good: 1\nno colon here", ""}, "header line 2 is not of the form"},
        {{page.Url("/x"), "POST", "", "Bad Name: 1", ""}, "header line 1 is not of the form"},
        // Headers put into the hive by hand, past the save's checks: a bare CR would start a header.
        {{page.Url("/x"), "POST", "", "Title: A\rX-Injected: 1", ""}, "header line 1 holds a control character (CR)"},
        {{page.Url("/x"), "POST", "", "Title: A\r\nX: \x01", ""}, "header line 2 holds a control character (0x01)"},
    };
    for (const auto& c : cases) {
        const WebhookResult result = SendWebhook(c.config, SampleFacts());
        EXPECT_FALSE(result.sent);
        EXPECT_NE(result.failure.find(c.failure), std::string::npos) << result.failure;
    }
    EXPECT_EQ(page.RequestCount(), 0u);
}

}  // namespace
}  // namespace corvane
