/*
 * Builds the message of one alert from the settings record's current values plus the address pair
 * the caller passes in, stamped with the local time of the call.
 */
#include "service/change_message.h"

#include <optional>

namespace corvane {

ChannelMessage ChangeMessage(ServiceContext& context, const std::string& address, const std::string& previous,
                             bool withIPv6) {
    const SettingsRecord& settings = context.settings;
    ChannelMessage message;
    // The public address comes from the parameter, not from the record: for an IPv6-only alert
    // StartChangeActions passes the IPv6 address here, with withIPv6 false.
    message.facts = {.computerName = settings.Get(&TServiceSettings::ComputerName),
                     .publicIPAddress = address,
                     .localIPAddress = settings.Get(&TServiceSettings::LocalIPAddress),
                     .publicIPv6Address = std::nullopt};
    // The IPv6 address has a line of its own only while it is watched.
    if (withIPv6 && settings.Get(&TServiceSettings::WatchPublicIPv6))
        message.facts.publicIPv6Address = settings.Get(&TServiceSettings::PublicIPv6Address);
    message.previousPublicIPAddress = previous;
    message.time = LocalTimeNow();
    message.regional = context.regional;
    return message;
}

}  // namespace corvane
