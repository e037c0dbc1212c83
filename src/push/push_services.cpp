#include "push/push_services.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

#include "core/text_rules.h"
#include "push/push_service.h"

namespace corvane {

namespace {

// Why an answered request did not deliver, or nothing.
std::optional<std::string> RefusedReply(const NotifyRequest& request, const HttpResult& result) {
    switch (request.check) {
    case ReplyCheck::Status2xx: return std::nullopt;
    case ReplyCheck::SlackWebhookOk: {
        const std::string_view reply = TrimBlanks(result.reply);
        if (reply.empty() || reply == "ok") return std::nullopt;
        return "the reply is not \"ok\"";
    }
    case ReplyCheck::JsonOkTrue: {
        const auto reply = nlohmann::json::parse(result.reply, nullptr, false);
        if (reply.is_object() && reply.value("ok", false) == true) return std::nullopt;
        return "the reply does not say \"ok\": true";
    }
    }
    return std::nullopt;
}

}  // namespace

const PushService& PushServiceOf(const NotifyURL& url) {
    for (const PushService* service : PushServices::All())
        for (const std::string_view scheme : service->schemes)
            if (scheme == url.scheme) return *service;
    throw NotifyURLError("the scheme is not one of " + PushServices::NameList(" and "));
}

std::string NotifyKind(std::string_view url) { return std::string(PushServiceOf(ParseNotifyURLText(url)).name); }

std::vector<NotifyRequest> NotifyRequests(std::string_view text, const NotifyMessage& message) {
    NotifyURL url = ParseNotifyURLText(text);
    const PushService& service = PushServiceOf(url);
    if (!service.build) throw NotifyURLError(std::string(service.name) + " answers each request before the next is known");
    return service.build(std::move(url), message);
}

void CheckNotifyURL(std::string_view text) {
    NotifyURL url = ParseNotifyURLText(text);
    const PushService& service = PushServiceOf(url);
    if (service.check)
        service.check(std::move(url));
    else
        service.build(std::move(url), {"check", "check"});
}

std::string NotifyTargetForDisplay(std::string_view text) {
    try {
        const NotifyURL url = ParseNotifyURLText(text);
        const PushService& service = PushServiceOf(url);
        if (service.shown) return service.shown(url);
    } catch (const NotifyURLError&) {
    }
    return NotifyURLForDisplay(text);
}

std::vector<NotifyTargetLine> NotifyTargetLines(std::string_view text) {
    std::vector<NotifyTargetLine> targets;
    int number = 0;
    for (std::size_t start = 0; start < text.size();) {
        const auto end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = TrimBlanks(line);
        if (!line.empty() && line.front() != '#') targets.push_back({number, std::string(line)});
    }
    return targets;
}

HttpResult SendNotification(std::string_view url, const NotifyMessage& message, const HttpLimits& limits) {
    HttpResult outcome;
    const std::string shown = NotifyTargetForDisplay(url);
    std::vector<NotifyRequest> requests;
    try {
        NotifyURL parsed = ParseNotifyURLText(url);
        const PushService& service = PushServiceOf(parsed);
        if (service.converse) {
            HttpResult result = service.converse(std::move(parsed), message, limits);
            if (!result.sent) result.failure = shown + ": " + result.failure;
            return result;
        }
        requests = service.build(std::move(parsed), message);
    } catch (const NotifyURLError& e) {
        return Failed(outcome, shown + ": " + e.what());
    }
    outcome.sent = true;
    for (const NotifyRequest& request : requests) {
        HttpResult result = SendHttpRequest(request.http, limits, request.secrets);
        outcome.log += result.log;
        outcome.status = result.status;
        if (result.sent) {
            if (const auto refused = RefusedReply(request, result)) result = Failed(result, *refused);
        }
        if (!result.sent && outcome.failure.empty()) {
            outcome.sent = false;
            outcome.failure = shown + ": " + result.failure;
        }
    }
    if (!outcome.sent) outcome.log += "Failed: " + outcome.failure + "\n";
    return outcome;
}

}  // namespace corvane
