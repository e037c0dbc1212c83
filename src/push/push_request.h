#pragma once
// What a push service turns an alert into: the message, the HTTP requests and how a reply
// tells that the message was taken.
#include <string>
#include <vector>

#include "core/http_request.h"

namespace corvane {

struct NotifyMessage {
    std::string title;  // replaced by a title the URL sets
    std::string text;
};

// How a reply tells that the message was taken.
enum class ReplyCheck {
    Status2xx,       // any 2xx
    SlackWebhookOk,  // 2xx with the body "ok" or nothing
    JsonOkTrue,      // 2xx with a JSON object whose "ok" is true
};

struct NotifyRequest {
    HttpRequest http;
    ReplyCheck check = ReplyCheck::Status2xx;
    std::vector<std::string> secrets;  // kept out of every message (tokens sent in a header or body)
};

}  // namespace corvane
