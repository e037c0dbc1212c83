#include "alerts/mail_channels.h"

#include "alerts/alert_channel_kind.h"

#include "core/errors.h"
#include "core/replace_in_file.h"
#include "core/text_rules.h"

namespace corvane {

namespace {

namespace text = test_message_text;

constexpr std::string_view kEmailAddress = "EmailAddress"_row;
constexpr std::string_view kPhoneNumber = "SMSTextPhoneNumber"_row;
constexpr std::string_view kProvider = "SMSTextProvider"_row;

ChannelResult Sent(MailMan& mailMan, const Email& email, bool bareLog) {
    const bool sent = mailMan.SendEmail(email) == 1;
    std::string log = mailMan.LastErrorText();
    if (bareLog) log = ReplaceAllIgnoreCase(log, "ChilkatLog:", "");
    return sent ? ChannelResult::SentWith(std::move(log))
                : ChannelResult::FailedWith(mailMan.LastFailureReason(), std::move(log));
}

std::vector<std::string_view> With(std::vector<std::string_view> rows, std::initializer_list<std::string_view> more) {
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

}  // namespace

GatewayLookup GatewaysOf(const std::vector<TCellularProvider>& providers) {
    return [&providers](int position) {
        if (position < 0 || static_cast<std::size_t>(position) >= providers.size()) throw ListIndexError(position + 1);
        return providers[static_cast<std::size_t>(position)].Gateway;
    };
}

std::vector<std::string_view> MailServerRows() {
    return {kEmailAddress,           "SMTPServer"_row,   "SMTPPort"_row,    "SMTPUseSSL"_row,
            "SMTPAuthenticate"_row, "SMTPUsername"_row, "SMTPPassword"_row};
}

MailServerSettings MailServerFrom(const SettingReader& read) {
    return {.useSsl = SettingIsOn(read, "SMTPUseSSL"_row),
            .host = read("SMTPServer"_row),
            .port = read("SMTPPort"_row),
            .authenticate = SettingIsOn(read, "SMTPAuthenticate"_row),
            .username = read("SMTPUsername"_row),
            .password = read("SMTPPassword"_row)};
}

std::optional<ChannelResult> BlankMailSetting(const SettingReader& read) {
    const std::pair<std::string_view, const char*> required[] = {
        {kEmailAddress, text::kEmailAddressBlank},
        {"SMTPServer"_row, text::kSMTPServerBlank},
        {"SMTPPort"_row, text::kSMTPPortBlank},
    };
    for (const auto& [row, message] : required)
        if (read(row).empty()) return ChannelResult::NotConfigured(message, row);
    return std::nullopt;
}

std::optional<ChannelResult> MissingTextMessageSetting(const SettingReader& read, const GatewayLookup& gateways) {
    if (read(kPhoneNumber).size() != kPhoneNumberLength)
        return ChannelResult::NotConfigured(text::kPhoneNumberNotCorrect, kPhoneNumber);
    try {
        gateways(StrToInt(read(kProvider)));
    } catch (const CorvaneError&) {
        return ChannelResult::NotConfigured(text::kSelectProvider, kProvider);
    }
    return std::nullopt;
}

void MailChannel::SetUp(MailMan& mailMan) const {
    if (hooks_.prepare) hooks_.prepare(mailMan);
    SetUpMailMan(mailMan, MailServerFrom(read_));
}

std::string MailChannel::CleanedRecipients() const {
    std::string cleaned = RemoveSpaces(read_(kEmailAddress));
    if (hooks_.recipientsCleaned) hooks_.recipientsCleaned(cleaned);
    return cleaned;
}

std::vector<std::string_view> EmailChannel::Rows() const { return With(MailServerRows(), {"EmailEnabled"_row}); }

ChannelResult EmailChannel::Send(const ChannelMessage& message) {
    try {
        if (!message.test && !SettingIsOn(read_, "EmailEnabled"_row)) return ChannelResult::NotConfigured();
        if (message.test)
            if (auto blank = BlankMailSetting(read_)) return *blank;
        MailMan mailMan;
        SetUp(mailMan);
        const std::string recipients = CleanedRecipients();
        // Blanks alone pass the check above but leave no address.
        if (message.test && recipients.empty())
            return ChannelResult::NotConfigured(text::kEmailAddressBlank, kEmailAddress);
        const Email email =
            ComposeEmailMessage(recipients, message.test ? kTestEmailSubject : kAlertSubject,
                                EmailMessageBody(message.regional, message.time, message.facts));
        return Sent(mailMan, email, true);
    } catch (...) {
        return ChannelResult::FailedBy(std::current_exception());
    }
}

std::vector<std::string_view> TextMessageChannel::Rows() const {
    return With(MailServerRows(), {"SMSTextEnabled"_row, kPhoneNumber, kProvider});
}

ChannelResult TextMessageChannel::Send(const ChannelMessage& message) {
    try {
        if (!message.test && !SettingIsOn(read_, "SMSTextEnabled"_row)) return ChannelResult::NotConfigured();
        if (message.test) {
            if (auto missing = MissingTextMessageSetting(read_, gateways_)) return *missing;
            if (auto blank = BlankMailSetting(read_))
                return ChannelResult::NotConfigured(text::kEmailDetailsFirst, blank->setting);
        }
        MailMan mailMan;
        SetUp(mailMan);
        const std::string gateway = gateways_(StrToInt(read_(kProvider)));
        const std::string recipients = CleanedRecipients();
        if (message.test && recipients.empty())
            return ChannelResult::NotConfigured(text::kEmailAddressBlank, kEmailAddress);
        const Email email = ComposeTextMessage(recipients, read_(kPhoneNumber), gateway,
                                               message.test ? kTestTextMessageSubject : kAlertSubject,
                                               TextMessageBody(message.facts));
        return Sent(mailMan, email, false);
    } catch (...) {
        return ChannelResult::FailedBy(std::current_exception());
    }
}

namespace {

const AlertChannelKind kEmailKind{
    .name = "email",
    .sendOrder = 1,
    .eventName = "Email alert",
    .testSent = test_message_text::kEmailSent,
    .failure = FailedSend::Email,
    .make = [](const ChannelSetup& setup) -> std::unique_ptr<MessageChannel> {
        return std::make_unique<EmailChannel>(setup.read, setup.mailHooks);
    },
};
const AlertChannelKinds::Registration kEmailRegistration(kEmailKind);

const AlertChannelKind kTextMessageKind{
    .name = "sms",
    .sendOrder = 2,
    .eventName = "SMS text alert",
    .testSent = test_message_text::kTextMessageSent,
    .failure = FailedSend::TextMessage,
    .make = [](const ChannelSetup& setup) -> std::unique_ptr<MessageChannel> {
        return std::make_unique<TextMessageChannel>(setup.read, setup.gateways, setup.mailHooks);
    },
};
const AlertChannelKinds::Registration kTextMessageRegistration(kTextMessageKind);

}  // namespace

}  // namespace corvane
