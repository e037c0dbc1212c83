#pragma once
// The two channels that go out by mail: the email to the owner's addresses and the text
// message to the carrier's email-to-SMS gateway. Both set up the mail server from the same
// rows, clean the recipients the same way, and, for a test, refuse blank settings first.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "alerts/cellular_provider.h"
#include "alerts/message_channel.h"

namespace corvane {

// How a mail channel fits its caller; both may be left unset.
struct MailChannelHooks {
    // Called on each mail manager before it is set up (the service: its stop request and its
    // rule for logins without encryption).
    std::function<void(MailMan&)> prepare;
    // Called with the recipients without their blanks, for the caller to keep (the service in
    // its record, the desktop program in the box that shows them).
    std::function<void(const std::string&)> recipientsCleaned;
};

// The gateway of the carrier at a position of the table; ListIndexError when there is none.
using GatewayLookup = std::function<std::string(int position)>;
// Over a list of carriers that the caller keeps alive.
GatewayLookup GatewaysOf(const std::vector<TCellularProvider>& providers);

// The rows that set up the mail server, and the server they describe.
std::vector<std::string_view> MailServerRows();
MailServerSettings MailServerFrom(const SettingReader& read);

// The first of the address, server and port that is blank: NotConfigured with what the user
// is told and the row. Nothing when all three are there.
std::optional<ChannelResult> BlankMailSetting(const SettingReader& read);

// What both mail channels are made of: the rows they read from and the caller's hooks.
// For a text message: a phone number of ten characters, then a carrier that the lookup knows.
// NotConfigured with what the user is told and the row; nothing when both are there.
std::optional<ChannelResult> MissingTextMessageSetting(const SettingReader& read, const GatewayLookup& gateways);

class MailChannel : public MessageChannel {
protected:
    MailChannel(SettingReader read, MailChannelHooks hooks) : read_(std::move(read)), hooks_(std::move(hooks)) {}
    // A mail manager set up for the caller, then from the rows.
    void SetUp(MailMan& mailMan) const;
    // The recipients without blanks, handed to the caller's hook.
    std::string CleanedRecipients() const;

    SettingReader read_;
    MailChannelHooks hooks_;
};

class EmailChannel : public MailChannel {
public:
    explicit EmailChannel(SettingReader read, MailChannelHooks hooks = {})
        : MailChannel(std::move(read), std::move(hooks)) {}
    std::string_view Name() const override { return "email"; }
    std::vector<std::string_view> Rows() const override;
    // To every address, from the first; the log of a failed send comes without the component's
    // own heading.
    ChannelResult Send(const ChannelMessage& message) override;
};

class TextMessageChannel : public MailChannel {
public:
    TextMessageChannel(SettingReader read, GatewayLookup gateways, MailChannelHooks hooks = {})
        : MailChannel(std::move(read), std::move(hooks)), gateways_(std::move(gateways)) {}
    std::string_view Name() const override { return "sms"; }
    std::vector<std::string_view> Rows() const override;
    // To "<phone@gateway>", from "Corvane <first address>". A test first wants a phone number
    // of ten characters and a carrier of the table, then the mail settings.
    ChannelResult Send(const ChannelMessage& message) override;

private:
    GatewayLookup gateways_;
};

}  // namespace corvane
