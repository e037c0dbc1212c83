#include <algorithm>
#include <array>
#include <optional>

#include "core/setting_rules.h"
#include "core/text_rules.h"
#include "push/push_common.h"
#include "push/push_service.h"

namespace corvane {

namespace {

using namespace push;
using F = PushField;

std::string FormEncoded(std::string_view text) {
    std::string out = UrlEncode(text);
    for (auto pos = out.find("%20"); pos != std::string::npos; pos = out.find("%20", pos + 1)) out.replace(pos, 3, "+");
    return out;
}

// pushover://shoutrrr:APPTOKEN@USERKEY/?devices=&title=&priority=
std::vector<NotifyRequest> Pushover(NotifyURL url, const NotifyMessage& message) {
    if (!url.password || !IsToken(*url.password, "")) throw NotifyURLError("pushover needs the application token as the password before @");
    if (!IsToken(url.host, "")) throw NotifyURLError("pushover needs the user or group key after the @");
    if (!PathSegments(url.path).empty()) throw NotifyURLError("pushover takes no path");
    std::string form = "device=" + FormEncoded(url.Take("devices").value_or("")) + "&message=" + FormEncoded(message.text);
    if (const auto value = url.Take("priority")) {
        if (*value != "-2" && *value != "-1" && *value != "0" && *value != "1")
            throw NotifyURLError("the option priority is not -2, -1, 0 or 1");
        form += "&priority=" + *value;
    }
    const std::string title = url.Take("title").value_or(message.title);
    if (!title.empty()) form += "&title=" + FormEncoded(title);
    form += "&token=" + FormEncoded(*url.password) + "&user=" + FormEncoded(url.host);
    url.RefuseUnusedOptions("pushover");
    NotifyRequest request;
    request.http.url = "https://api.pushover.net/1/messages.json";
    request.http.headers.push_back("Content-Type: application/x-www-form-urlencoded");
    request.http.body = std::move(form);
    request.secrets = {*url.password, url.host};
    return {request};
}

std::string FormURL(const PushService& self, const PushFormValues& v) {
    std::string url = "pushover://shoutrrr:" + UrlEncode(v.at(F::Token)) + "@" +
                      push_form::HostPart(self, F::UserKey, v.at(F::UserKey)) + "/";
    if (!v.at(F::Devices).empty()) url += "?devices=" + push_form::EncodedList(v.at(F::Devices));
    return url;
}

// The host is the user key, a secret.
std::string Shown(const NotifyURL& url) { return url.scheme + "://(user key)"; }

const PushService kService{
    .name = "pushover",
    .schemes = {"pushover"},
    .label = "Pushover",
    .form = {{F::UserKey, "User Key", "Your user or group key", false, "", true},
             {F::Token, "Application Token", "The API token of your Pushover application", false, "", true},
             {F::Devices, "Devices", "Device names separated by commas; every device when blank", true}},
    .formURL = &FormURL,
    .build = &Pushover,
    .shown = &Shown,
};

const PushServices::Registration kRegistration(kService);

}  // namespace

}  // namespace corvane
