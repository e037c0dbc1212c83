// Matrix against a small home server of the test's own: the exact requests of a login, a join
// and a room message, and the refusals a user meets.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "push/push_services.h"
#include "support/lookup_page.h"

namespace corvane {
namespace {

using nlohmann::json;
using test::PageReply;

PageReply Json(const std::string& body, int status = 200) {
    PageReply reply = PageReply::Address(body);
    reply.status = status;
    return reply;
}

struct Seen {
    std::string method, path, authorization;
    json body;
};

class PushMatrix : public ::testing::Test {
protected:
    std::string Url(const std::string& login, const std::string& query = "") {
        return "matrix://" + login + "@127.0.0.1:" + std::to_string(server_.Port()) + "/?disabletls=yes" + query;
    }

    std::vector<Seen> Requests() const {
        std::vector<Seen> seen;
        for (const auto& r : server_.Requests())
            seen.push_back({r.method, r.path, r.Header("Authorization"),
                            r.body.empty() ? json() : json::parse(r.body, nullptr, false)});
        return seen;
    }

    test::LookupPage server_;
    const NotifyMessage message_{"Corvane Alert", "The public IP address changed"};
};

TEST_F(PushMatrix, PasswordLoginJoinsEachRoomAndSendsOneMessageThere) {
    server_.SetScript({Json(R"({"flows":[{"type":"m.login.token"},{"type":"m.login.password"}]})"),
                       Json(R"({"access_token":"syt_SECRETtoken","user_id":"@nas:example.org"})"),
                       Json(R"({"room_id":"!abc:example.org"})"), Json(R"({"room_id":"!def:example.org"})"),
                       Json(R"({"event_id":"$1"})")});
    const HttpResult result =
        SendNotification(Url("nas:p%40ssSECRET", "&rooms=%23home:example.org,!def:example.org"), message_);
    ASSERT_TRUE(result.sent) << result.failure << "\n" << result.log;
    const auto seen = Requests();
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0].method + " " + seen[0].path, "GET /_matrix/client/v3/login");
    EXPECT_EQ(server_.Requests()[0].Header("User-Agent"), "Corvane/" CORVANE_VERSION);
    EXPECT_EQ(seen[1].method + " " + seen[1].path, "POST /_matrix/client/v3/login");
    EXPECT_EQ(seen[1].body, json::parse(R"({"type":"m.login.password","identifier":{"type":"m.id.user","user":"nas"},
                                            "password":"p@ssSECRET","initial_device_display_name":"Corvane"})"));
    EXPECT_EQ(seen[1].authorization, "");
    EXPECT_EQ(seen[2].method + " " + seen[2].path, "POST /_matrix/client/v3/join/%23home%3Aexample.org");
    EXPECT_EQ(seen[3].method + " " + seen[3].path, "POST /_matrix/client/v3/join/%21def%3Aexample.org");
    // The joined room's id, not its alias, names the room a message goes to.
    const std::string sendTo[] = {"/_matrix/client/v3/rooms/%21abc%3Aexample.org/send/m.room.message/",
                                  "/_matrix/client/v3/rooms/%21def%3Aexample.org/send/m.room.message/"};
    for (int i = 0; i < 2; ++i) {
        const Seen& send = seen[4 + i];
        EXPECT_EQ(send.method, "PUT");
        EXPECT_TRUE(send.path.starts_with(sendTo[i])) << send.path;
        EXPECT_GT(send.path.size(), sendTo[i].size()) << "no transaction id";
        EXPECT_EQ(send.body, json::parse(R"({"msgtype":"m.text","body":"Corvane Alert\nThe public IP address changed"})"));
    }
    EXPECT_NE(seen[4].path, seen[5].path) << "a transaction id used twice";
    for (std::size_t i = 2; i < seen.size(); ++i) EXPECT_EQ(seen[i].authorization, "Bearer syt_SECRETtoken");
    // The token the login gave is a secret from then on, the reply that brought it included.
    EXPECT_EQ(result.log.find("SECRET"), std::string::npos) << result.log;
}

TEST_F(PushMatrix, AnAccessTokenWithoutRoomsSendsToEveryJoinedRoom) {
    server_.SetScript({Json(R"({"joined_rooms":["!one:example.org","!two:example.org"]})"), Json(R"({"event_id":"$1"})")});
    const HttpResult result = SendNotification(Url(":syt_SECRET"), message_);
    ASSERT_TRUE(result.sent) << result.failure;
    const auto seen = Requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].method + " " + seen[0].path, "GET /_matrix/client/v3/joined_rooms");
    EXPECT_TRUE(seen[1].path.starts_with("/_matrix/client/v3/rooms/%21one%3Aexample.org/send/")) << seen[1].path;
    EXPECT_TRUE(seen[2].path.starts_with("/_matrix/client/v3/rooms/%21two%3Aexample.org/send/")) << seen[2].path;
    for (const Seen& s : seen) EXPECT_EQ(s.authorization, "Bearer syt_SECRET");
}

TEST_F(PushMatrix, RefusalsNameTheReasonAndNoSecret) {
    struct Case {
        std::string login, query;
        std::vector<PageReply> replies;
        std::string reason;
        std::size_t requests;
    } cases[] = {
        {":syt_SECRET", "&rooms=!r:example.org",
         {Json(R"({"errcode":"M_LIMIT_EXCEEDED","error":"Too many requests","retry_after_ms":2500})", 429)},
         "HTTP status 429", 1},
        {":syt_SECRET", "&rooms=!r:example.org",
         {Json(R"({"room_id":"!r:example.org"})"), Json(R"({"errcode":"M_FORBIDDEN","error":"@nas:example.org not in room"})", 403)},
         "(M_FORBIDDEN)", 2},
        {"nas:SECRETpw", "", {Json(R"({"flows":[{"type":"m.login.sso"}]})")}, "takes no password login", 1},
        {"nas:SECRETpw", "", {Json(R"({"flows":[{"type":"m.login.password"}]})"), Json(R"({"errcode":"M_FORBIDDEN"})", 403)},
         "(M_FORBIDDEN)", 2},
        {":syt_SECRET", "", {Json(R"({"joined_rooms":[]})")}, "joined no room", 1},
        {":syt_SECRET", "&rooms=!r:example.org", {Json("<html>busy</html>")}, "no JSON object", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        server_.SetScript(c.replies);
        const std::size_t before = server_.RequestCount();
        const HttpResult result = SendNotification(Url(c.login, c.query), message_);
        EXPECT_FALSE(result.sent);
        EXPECT_NE(result.failure.find(c.reason), std::string::npos) << result.failure;
        EXPECT_TRUE(result.failure.starts_with("matrix://127.0.0.1:")) << result.failure;
        EXPECT_EQ(result.failure.find("SECRET"), std::string::npos) << result.failure;
        EXPECT_EQ(result.log.find("SECRET"), std::string::npos) << result.log;
        EXPECT_EQ(server_.RequestCount() - before, c.requests);
    }
    server_.SetScript({Json(R"({"errcode":"M_LIMIT_EXCEEDED","retry_after_ms":2500})", 429)});
    EXPECT_NE(SendNotification(Url(":t", "&rooms=!r:x"), message_).failure.find("M_LIMIT_EXCEEDED, wait 3 s"),
              std::string::npos);
}

TEST(PushMatrixURL, MisshapenTargetsAreRefusedBeforeAnyRequest) {
    const std::pair<std::string, std::string> cases[] = {
        {"matrix://nas@example.org/", "needs a password"},
        {"matrix://example.org/", "needs a password"},
        {"matrix://:SECRET@example.org/room", "takes no path"},
        {"matrix://:SECRET@example.org/?rooms=SECRETroom", "neither !id:server nor #alias:server"},
        {"matrix://:SECRET@example.org/?SECRETx=1", "not one that matrix takes"},
        {"matrix://:SECRET@", "names no server"},
    };
    for (const auto& [url, reason] : cases) {
        SCOPED_TRACE(url);
        try {
            CheckNotifyURL(url);
            ADD_FAILURE() << "accepted";
        } catch (const NotifyURLError& e) {
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("SECRET"), std::string::npos) << e.what();
        }
    }
    EXPECT_NO_THROW(CheckNotifyURL("matrix://nas:pw@matrix.example.org:8448/?rooms=%23home:example.org"));
    EXPECT_EQ(NotifyKind("matrix://:t@example.org/"), "matrix");
    EXPECT_EQ(NotifyTargetForDisplay("matrix://nas:SECRET@matrix.example.org:8448/?rooms=!SECRET:x"),
              "matrix://matrix.example.org:8448");
}

}  // namespace
}  // namespace corvane
