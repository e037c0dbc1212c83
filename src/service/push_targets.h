#pragma once
// The service's side of push targets (notification URLs): the alert of a change sent to every
// target of NotifyURLs, and the control commands that manage them. A URL never leaves the
// service whole: lists, logs and replies name its scheme and host.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "alerts/message_channel.h"
#include "push/push_services.h"
#include "core/text_rules.h"
#include "service/service_context.h"

namespace corvane {

// The targets stored in NotifyURLs, in order ("" when none).
std::vector<std::string> ReadNotifyTargets(const SettingsStorage& storage);

// "Corvane Alert" and the push message of a change of publicIPAddress.
NotifyMessage PushAlertMessage(ServiceContext& context, const std::string& publicIPAddress,
                               const std::string& previousPublicIPAddress);

// The push targets as one channel, "push": the alert of each changed address goes to every
// target of NotifyURLs, and one failing never stops the others. Each failure is one warning in
// the event log, naming the target by scheme and host (a line put in the hive by hand that is no
// valid target, by its number). Each target is counted in context.metrics under its kind. Sent
// when every target took it, failed with the first failure, not configured without targets.
std::shared_ptr<MessageChannel> PushTargetsChannel(ServiceContext& context);

// The most push targets AddNotifyTarget takes: each is sent every change.
inline constexpr std::size_t kMaxPushTargets = 50;

// The control commands. The add, remove and set throw std::runtime_error with the reason a
// request is refused; a refused URL is named by its reason only.
StringList ListNotifyTargetsReply(const SettingsStorage& storage);  // "N", then scheme://host each
void AddNotifyTarget(const SettingsStorage& storage, const std::string& url);
void RemoveNotifyTarget(const SettingsStorage& storage, const std::string& number);
// "OK" or the first failure, then what happened. An empty number tests every target.
StringList TestNotifyTargetsReply(ServiceContext& context, const std::string& number);

}  // namespace corvane
