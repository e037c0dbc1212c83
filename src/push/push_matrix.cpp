// matrix://user:password@host[:port]/[?rooms=!id:server,%23alias:server&disabletls=yes], or
// matrix://:ACCESSTOKEN@host/...: a room message through the client-server API. With a password
// the service logs in first; without rooms it sends to every room the account has joined.
#include <atomic>
#include <chrono>
#include <optional>

#include "core/http_request.h"
#include "core/text_rules.h"
#include "push/push_common.h"
#include "push/push_service.h"

namespace corvane {

namespace {

using namespace push;
using F = PushField;

constexpr std::string_view kApi = "/_matrix/client/v3";

struct MatrixTarget {
    std::string base;  // scheme://host[:port]
    std::optional<std::string> user;
    std::string password;  // the access token when there is no user
    std::vector<std::string> rooms;
};

MatrixTarget Read(NotifyURL url) {
    RequireHost(url, "server");
    if (!url.password || url.password->empty())
        throw NotifyURLError("matrix needs a password, or an access token with no user, before the @");
    if (!PathSegments(url.path).empty()) throw NotifyURLError("matrix takes no path after the server");
    MatrixTarget target;
    if (url.user && !url.user->empty()) target.user = *url.user;
    target.password = *url.password;
    if (const auto rooms = url.Take({"rooms", "room"})) target.rooms = CommaList(*rooms);
    for (const auto& room : target.rooms) {
        if (room.size() < 2 || (room[0] != '!' && room[0] != '#') || room.find(':') == std::string::npos)
            throw NotifyURLError("a room is neither !id:server nor #alias:server");
    }
    target.base = WebScheme(url) + url.Authority();
    url.RefuseUnusedOptions("matrix");
    return target;
}

void Check(NotifyURL url) { Read(std::move(url)); }

// A transaction id the server has not seen from this device, so a retried send is not doubled.
std::string TransactionId() {
    static std::atomic<unsigned> counter{0};
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return "corvane" + std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) + "." +
           std::to_string(counter++);
}

// The conversation with one home server: each exchange's log kept, the first failure ending it.
class Conversation {
public:
    Conversation(const MatrixTarget& target, const HttpLimits& limits) : target_(target), limits_(limits) {
        secrets_.push_back(target.password);
    }

    std::optional<Json> Exchange(std::string method, std::string path, const std::optional<Json>& body) {
        HttpRequest request;
        request.method = std::move(method);
        request.url = target_.base + std::string(kApi) + path;
        if (!token_.empty()) request.headers.push_back("Authorization: Bearer " + token_);
        if (body) {
            request.headers.push_back("Content-Type: application/json");
            request.body = Dump(*body);
        }
        HttpResult result = SendHttpRequest(request, limits_, secrets_);
        outcome_.log += result.log;
        outcome_.status = result.status;
        const Json reply = Json::parse(result.reply, nullptr, false);
        if (!result.sent) {
            Fail(result.failure + ErrorCode(reply));
            return std::nullopt;
        }
        if (!reply.is_object()) {
            Fail("the reply is no JSON object");
            return std::nullopt;
        }
        return reply;
    }

    // The token is a secret from here on, in what was logged before as well (the login's reply).
    void Authorize(std::string token) {
        token_ = std::move(token);
        secrets_.push_back(token_);
        for (auto pos = outcome_.log.find(token_); !token_.empty() && pos != std::string::npos;
             pos = outcome_.log.find(token_, pos))
            outcome_.log.replace(pos, token_.size(), "(hidden)");
    }

    void Fail(std::string reason) {
        if (outcome_.failure.empty()) outcome_ = Failed(std::move(outcome_), std::move(reason));
    }
    bool Failing() const { return !outcome_.failure.empty(); }

    HttpResult Outcome() {
        outcome_.sent = !Failing();
        return std::move(outcome_);
    }

private:
    // Matrix names each refusal with a code (M_FORBIDDEN, M_LIMIT_EXCEEDED); its own words may
    // repeat the user's name, so only the code and the wait are kept.
    static std::string ErrorCode(const Json& reply) {
        if (!reply.is_object() || !reply.contains("errcode") || !reply["errcode"].is_string()) return "";
        const std::string code = reply["errcode"].get<std::string>();
        if (!IsToken(code, "_")) return "";
        std::string text = " (" + code;
        if (reply.contains("retry_after_ms") && reply["retry_after_ms"].is_number_unsigned())
            text += ", wait " + std::to_string((reply["retry_after_ms"].get<unsigned long long>() + 999) / 1000) + " s";
        return text + ")";
    }

    const MatrixTarget& target_;
    const HttpLimits& limits_;
    std::vector<std::string> secrets_;
    std::string token_;
    HttpResult outcome_;
};

std::optional<std::string> StringMember(const Json& object, const char* key) {
    if (!object.contains(key) || !object[key].is_string()) return std::nullopt;
    return object[key].get<std::string>();
}

void LogIn(Conversation& talk, const MatrixTarget& target) {
    const auto flows = talk.Exchange("GET", "/login", std::nullopt);
    if (!flows) return;
    bool password = false;
    if (flows->contains("flows") && (*flows)["flows"].is_array())
        for (const auto& flow : (*flows)["flows"])
            password = password || (flow.is_object() && flow.value("type", "") == "m.login.password");
    if (!password) return talk.Fail("the server takes no password login; give an access token instead");
    const auto login = talk.Exchange(
        "POST", "/login",
        Json{{"type", "m.login.password"},
             {"identifier", {{"type", "m.id.user"}, {"user", *target.user}}},
             {"password", target.password},
             {"initial_device_display_name", "Corvane"}});
    if (!login) return;
    const auto token = StringMember(*login, "access_token");
    if (!token) return talk.Fail("the login reply holds no access token");
    talk.Authorize(*token);
}

// The ids of the rooms to send to: each named room joined (an invitation accepted), or every
// joined room.
std::vector<std::string> Rooms(Conversation& talk, const MatrixTarget& target) {
    std::vector<std::string> ids;
    if (target.rooms.empty()) {
        const auto joined = talk.Exchange("GET", "/joined_rooms", std::nullopt);
        if (!joined) return ids;
        if (joined->contains("joined_rooms") && (*joined)["joined_rooms"].is_array())
            for (const auto& room : (*joined)["joined_rooms"])
                if (room.is_string()) ids.push_back(room.get<std::string>());
        if (ids.empty()) talk.Fail("the account has joined no room");
        return ids;
    }
    for (const auto& room : target.rooms) {
        const auto joined = talk.Exchange("POST", "/join/" + UrlEncode(room), Json::object());
        if (!joined) return {};
        const auto id = StringMember(*joined, "room_id");
        if (!id) {
            talk.Fail("the join reply holds no room id");
            return {};
        }
        ids.push_back(*id);
    }
    return ids;
}

HttpResult Converse(NotifyURL url, const NotifyMessage& message, const HttpLimits& limits) {
    const MatrixTarget target = Read(std::move(url));
    Conversation talk(target, limits);
    if (target.user)
        LogIn(talk, target);
    else
        talk.Authorize(target.password);
    if (talk.Failing()) return talk.Outcome();
    // A room message has no title: it leads the text.
    const std::string text = message.title.empty() ? message.text : message.title + "\n" + message.text;
    for (const auto& room : Rooms(talk, target)) {
        const auto sent = talk.Exchange("PUT", "/rooms/" + UrlEncode(room) + "/send/m.room.message/" + TransactionId(),
                                        Json{{"msgtype", "m.text"}, {"body", text}});
        if (!sent) break;
    }
    return talk.Outcome();
}

std::string FormURL(const PushService& self, const PushFormValues& v) {
    const auto server = push_form::ReadServer(self, F::Server, v.at(F::Server));
    std::string url = "matrix://" + UrlEncode(v.at(F::User)) + ":" + UrlEncode(v.at(F::Token)) + "@" +
                      server.authority + "/";
    std::string query;
    if (!v.at(F::Rooms).empty()) query = "rooms=" + push_form::EncodedList(v.at(F::Rooms));
    if (server.plainHttp) query += (query.empty() ? "" : "&") + std::string("disabletls=yes");
    return url + (query.empty() ? "" : "?" + query);
}

const PushService kService{
    .name = "matrix",
    .schemes = {"matrix"},
    .label = "Matrix",
    .form = {{F::Server, "Server", kPushServerHint},
             {F::User, "User", "The account's user name; blank when the next field is an access token", true},
             {F::Token, "Password or Access Token", "The account's password, or an access token", false, "", true},
             {F::Rooms, "Rooms", "Room ids (!...) or aliases (#name:server) separated by commas; every joined room "
                                 "when blank", true}},
    .formURL = &FormURL,
    .check = &Check,
    .converse = &Converse,
};

const PushServices::Registration kRegistration(kService);

}  // namespace

}  // namespace corvane
