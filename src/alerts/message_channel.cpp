#include "alerts/message_channel.h"

#include "core/errors.h"
#include "core/text_rules.h"

namespace corvane {

ChannelResult ChannelResult::SentWith(std::string log) {
    ChannelResult result;
    result.outcome = Outcome::Sent;
    result.log = std::move(log);
    return result;
}

ChannelResult ChannelResult::FailedWith(std::string reason, std::string log) {
    ChannelResult result;
    result.outcome = Outcome::Failed;
    result.reason = std::move(reason);
    result.log = std::move(log);
    return result;
}

ChannelResult ChannelResult::FailedBy(std::exception_ptr error) {
    ChannelResult result = FailedWith(ErrorMessage(error));
    result.error = std::move(error);
    return result;
}

ChannelResult ChannelResult::NotConfigured(std::string reason, std::string_view setting) {
    ChannelResult result;
    result.reason = std::move(reason);
    result.setting = setting;
    return result;
}

SettingReader ValuesReader(std::map<std::string, std::string, std::less<>> values) {
    return [values = std::move(values)](std::string_view row) {
        const auto found = values.find(row);
        return found == values.end() ? std::string() : found->second;
    };
}

bool SettingIsOn(const SettingReader& read, std::string_view row) {
    const std::string text = read(row);
    return !text.empty() && StrToBool(text);
}

}  // namespace corvane
