#include "helper/helper_messages.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane::helper {
namespace {

std::string Body(const Message& message) { return Frame(message).substr(4); }

TEST(HelperMessages, EachKindComesBackAsItWentOut) {
    SendMail mail{.ssl = true,
                  .host = "mail.example.test",
                  .port = 587,
                  .username = "owner",
                  .password = std::string("pa\0ss\xff", 6),
                  .allowPlainLogin = false,
                  .connectTimeout = std::chrono::milliseconds(1500),
                  .sessionTimeout = std::chrono::milliseconds(20000),
                  .subject = "Subject",
                  .body = "line one\r\nline two\r\n",
                  .from = "Corvane <owner@x.test>",
                  .recipients = {{"", "owner@x.test"}, {"Family", "family@x.test"}}};
    const SendMail back = DecodeSendMail(Unframe(Body(Encode(mail))));
    EXPECT_EQ(back.ssl, mail.ssl);
    EXPECT_EQ(back.host, mail.host);
    EXPECT_EQ(back.port, mail.port);
    EXPECT_EQ(back.password, mail.password);
    EXPECT_EQ(back.connectTimeout, mail.connectTimeout);
    EXPECT_EQ(back.sessionTimeout, mail.sessionTimeout);
    EXPECT_EQ(back.body, mail.body);
    EXPECT_EQ(back.from, mail.from);
    EXPECT_EQ(back.recipients, mail.recipients);

    const MailSent sent = DecodeMailSent(Unframe(Body(Encode(MailSent{false, "log\nlines", "why"}))));
    EXPECT_FALSE(sent.sent);
    EXPECT_EQ(sent.log, "log\nlines");
    EXPECT_EQ(sent.failure, "why");
    const ProbeResult probe = DecodeProbeResult(Unframe(Body(Encode(ProbeResult{true, "Permission denied"}))));
    EXPECT_TRUE(probe.refused);
    EXPECT_EQ(probe.detail, "Permission denied");
    EXPECT_EQ(DecodeProbe(Unframe(Body(Encode(Probe{"read", "/x"})))).path, "/x");
    EXPECT_EQ(DecodeFailed(Unframe(Body(Encode(Failed{"no"})))).message, "no");
}

TEST(HelperMessages, TheFrameIsTheDocumentedBytes) {
    const std::string frame = Frame(Message{MessageKind::Failed, {"ab"}});
    EXPECT_EQ(frame, std::string("\0\0\0\x08\x01\x05\0\0\0\x02" "ab", 12));
}

struct MalformedCase {
    const char* name;
    std::string body;
};

class MalformedMessage : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedMessage, IsRefused) { EXPECT_THROW(Unframe(GetParam().body), MessageError); }

INSTANTIATE_TEST_SUITE_P(
    Bodies, MalformedMessage,
    ::testing::Values(MalformedCase{"Empty", ""}, MalformedCase{"NoKind", std::string("\x01", 1)},
                      MalformedCase{"OtherVersion", std::string("\x02\x05", 2)},
                      MalformedCase{"UnknownKind", std::string("\x01\x09", 2)},
                      MalformedCase{"KindZero", std::string("\x01\x00", 2)},
                      MalformedCase{"CutLength", std::string("\x01\x05\x00\x00", 4)},
                      MalformedCase{"FieldPastTheEnd", std::string("\x01\x05\x00\x00\x00\x09" "ab", 8)}),
    [](const auto& info) { return std::string(info.param.name); });

struct WrongFieldsCase {
    const char* name;
    Message message;
};

class WrongFields : public ::testing::TestWithParam<WrongFieldsCase> {};

TEST_P(WrongFields, AreRefusedByTheDecoder) {
    const Message& m = GetParam().message;
    if (m.kind == MessageKind::SendMail) {
        EXPECT_THROW(DecodeSendMail(m), MessageError);
    } else {
        EXPECT_THROW(DecodeMailSent(m), MessageError);
    }
}

Message MailWith(std::size_t field, std::string value, int extra = 0) {
    SendMail mail;
    mail.recipients = {{"", "a@b.test"}};
    Message m = Encode(mail);
    m.fields[field] = std::move(value);
    for (int i = 0; i < extra; ++i) m.fields.emplace_back("x");
    return m;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, WrongFields,
    ::testing::Values(WrongFieldsCase{"OtherKind", Encode(Failed{"x"})},
                      WrongFieldsCase{"SwitchNotZeroOrOne", MailWith(0, "yes")},
                      WrongFieldsCase{"PortNotANumber", MailWith(2, "25a")},
                      WrongFieldsCase{"NegativeTimeOut", MailWith(7, "-1")},
                      WrongFieldsCase{"MoreRecipientsThanSent", MailWith(11, "2")},
                      WrongFieldsCase{"SurplusFields", MailWith(11, "1", 1)},
                      WrongFieldsCase{"ResultShort", Message{MessageKind::MailSent, {"1", "log"}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane::helper
