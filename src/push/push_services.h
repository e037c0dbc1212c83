#pragma once
// Push targets written as notification URLs, each of one push service (push/push_service.h),
// and what an alert becomes for each. A target's kind names it in the metrics; only its scheme
// and host are ever shown or logged.
#include <string>
#include <string_view>
#include <vector>

#include "core/http_request.h"
#include "push/notify_url.h"
#include "push/push_request.h"

namespace corvane {

// The kind of a notification URL, from its scheme: the name of its push service; throws
// NotifyURLError for a scheme no service takes.
std::string NotifyKind(std::string_view url);

// The requests that deliver the message to the target of the URL (Telegram sends one per chat).
// Throws NotifyURLError when the URL is not a valid target (the reason never quotes it), or is
// one of a service whose requests depend on the answers before them (Matrix).
std::vector<NotifyRequest> NotifyRequests(std::string_view url, const NotifyMessage& message);

// Throws NotifyURLError when the URL is not a valid target.
void CheckNotifyURL(std::string_view url);

// What may be shown or logged of a target: "scheme://host[:port]", except where the host is a
// secret itself (a Pushover user key, the first part of a Slack web hook token).
std::string NotifyTargetForDisplay(std::string_view url);

// The targets of a NotifyURLs value, each with its line number counted from 1: one per line
// (LF or CR LF), blanks around them, blank lines and lines starting with "#" left out. Not
// checked: a stored line that is no valid target is refused where it is used, by its number.
struct NotifyTargetLine {
    int number = 0;
    std::string url;
    bool operator==(const NotifyTargetLine&) const = default;
};
std::vector<NotifyTargetLine> NotifyTargetLines(std::string_view text);

// Sends the message to the target. Never throws: a refused URL, a failed request or a reply
// that does not confirm the message is a failure naming "scheme://host" only; with several
// requests, each is tried and the first failure is kept.
HttpResult SendNotification(std::string_view url, const NotifyMessage& message, const HttpLimits& limits = {});

}  // namespace corvane
