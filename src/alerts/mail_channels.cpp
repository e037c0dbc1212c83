#include "alerts/mail_channels.h"

#include "core/errors.h"
#include "core/replace_in_file.h"
#include "core/text_rules.h"

namespace corvane {

namespace {

namespace text = test_message_text;

constexpr std::string_view kEmailAddress = "EmailAddress";
constexpr std::string_view kPhoneNumber = "SMSTextPhoneNumber";
constexpr std::string_view kProvider = "SMSTextProvider";

// A mail manager set up for the caller and from the rows.
void SetUp(MailMan& mailMan, const SettingReader& read, const MailChannelHooks& hooks) {
    if (hooks.prepare) hooks.prepare(mailMan);
    SetUpMailMan(mailMan, MailServerFrom(read));
}

std::string CleanedRecipients(const SettingReader& read, const MailChannelHooks& hooks) {
    std::string cleaned = RemoveSpaces(read(kEmailAddress));
    if (hooks.recipientsCleaned) hooks.recipientsCleaned(cleaned);
    return cleaned;
}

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
    return {kEmailAddress, "SMTPServer", "SMTPPort", "SMTPUseSSL", "SMTPAuthenticate", "SMTPUsername", "SMTPPassword"};
}

MailServerSettings MailServerFrom(const SettingReader& read) {
    return {.useSsl = SettingIsOn(read, "SMTPUseSSL"),
            .host = read("SMTPServer"),
            .port = read("SMTPPort"),
            .authenticate = SettingIsOn(read, "SMTPAuthenticate"),
            .username = read("SMTPUsername"),
            .password = read("SMTPPassword")};
}

std::optional<ChannelResult> BlankMailSetting(const SettingReader& read) {
    const std::pair<std::string_view, const char*> required[] = {
        {kEmailAddress, text::kEmailAddressBlank},
        {"SMTPServer", text::kSMTPServerBlank},
        {"SMTPPort", text::kSMTPPortBlank},
    };
    for (const auto& [row, message] : required)
        if (read(row).empty()) return ChannelResult::NotConfigured(message, row);
    return std::nullopt;
}

EmailChannel::EmailChannel(SettingReader read, MailChannelHooks hooks)
    : read_(std::move(read)), hooks_(std::move(hooks)) {}

std::vector<std::string_view> EmailChannel::Rows() const { return With(MailServerRows(), {"EmailEnabled"}); }

ChannelResult EmailChannel::Send(const ChannelMessage& message) {
    try {
        if (!message.test && !SettingIsOn(read_, "EmailEnabled")) return ChannelResult::NotConfigured();
        if (message.test)
            if (auto blank = BlankMailSetting(read_)) return *blank;
        MailMan mailMan;
        SetUp(mailMan, read_, hooks_);
        const std::string recipients = CleanedRecipients(read_, hooks_);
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

TextMessageChannel::TextMessageChannel(SettingReader read, GatewayLookup gateways, MailChannelHooks hooks)
    : read_(std::move(read)), gateways_(std::move(gateways)), hooks_(std::move(hooks)) {}

std::vector<std::string_view> TextMessageChannel::Rows() const {
    return With(MailServerRows(), {"SMSTextEnabled", kPhoneNumber, kProvider});
}

ChannelResult TextMessageChannel::Send(const ChannelMessage& message) {
    try {
        if (!message.test && !SettingIsOn(read_, "SMSTextEnabled")) return ChannelResult::NotConfigured();
        std::optional<std::string> gateway;
        if (message.test) {
            if (read_(kPhoneNumber).size() != kPhoneNumberLength)
                return ChannelResult::NotConfigured(text::kPhoneNumberNotCorrect, kPhoneNumber);
            try {
                gateway = gateways_(StrToInt(read_(kProvider)));
            } catch (const CorvaneError&) {
                return ChannelResult::NotConfigured(text::kSelectProvider, kProvider);
            }
            if (auto blank = BlankMailSetting(read_))
                return ChannelResult::NotConfigured(text::kEmailDetailsFirst, blank->setting);
        }
        MailMan mailMan;
        SetUp(mailMan, read_, hooks_);
        if (!gateway) gateway = gateways_(StrToInt(read_(kProvider)));
        const std::string recipients = CleanedRecipients(read_, hooks_);
        if (message.test && recipients.empty())
            return ChannelResult::NotConfigured(text::kEmailAddressBlank, kEmailAddress);
        const Email email = ComposeTextMessage(recipients, read_(kPhoneNumber), *gateway,
                                               message.test ? kTestTextMessageSubject : kAlertSubject,
                                               TextMessageBody(message.facts));
        return Sent(mailMan, email, false);
    } catch (...) {
        return ChannelResult::FailedBy(std::current_exception());
    }
}

}  // namespace corvane
