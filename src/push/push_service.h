#pragma once
// A push service: everything about one way of reaching a phone or a chat (its URL schemes, the
// form a user fills in, the requests a message becomes, what of its URL may be shown). Each
// service is one file that defines its entry and registers it with PushServices::Registration.
#include <string>
#include <string_view>
#include <vector>

#include "core/http_request.h"
#include "core/plugin_registry.h"
#include "push/notify_url.h"
#include "push/push_form.h"
#include "push/push_request.h"

namespace corvane {

struct PushService {
    std::string_view name;                  // its kind in lists and metrics: "ntfy"
    std::vector<std::string_view> schemes;  // the URL schemes it takes, lower case
    std::string_view label;                 // as the add form lists it: "Discord"
    std::vector<PushFormField> form;
    // The URL of a filled form: required values are there and trimmed.
    std::string (*formURL)(const PushService& self, const PushFormValues& values) = nullptr;
    // The requests a message becomes; throws NotifyURLError for a URL that is no valid target.
    std::vector<NotifyRequest> (*build)(NotifyURL url, const NotifyMessage& message) = nullptr;
    // For a service that talks in several exchanges, each depending on the one before: checks
    // the URL (throws NotifyURLError) and, given a message, delivers it. Used instead of build.
    void (*check)(NotifyURL url) = nullptr;
    HttpResult (*converse)(NotifyURL url, const NotifyMessage& message, const HttpLimits& limits) = nullptr;
    // What may be shown of a URL whose host is a secret itself; null: "scheme://host[:port]".
    std::string (*shown)(const NotifyURL& url) = nullptr;
};

using PushServices = PluginRegistry<PushService>;

// The service that takes the URL's scheme; throws NotifyURLError naming every scheme there is.
const PushService& PushServiceOf(const NotifyURL& url);

}  // namespace corvane
