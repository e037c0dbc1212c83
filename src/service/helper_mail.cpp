#include "service/helper_mail.h"

#include "service/network_helper.h"

namespace corvane {

namespace {

// Room for the helper's start and the closing of the session on top of the send's own bound.
constexpr std::chrono::milliseconds kHelperMargin{5000};

}  // namespace

MailTransport HelperMailTransport(NetworkHelper& helper) {
    return [&helper](const MailSession& session, const Email& email) {
        helper::SendMail request{.ssl = session.ssl,
                                 .host = session.host,
                                 .port = session.port,
                                 .username = session.username,
                                 .password = session.password,
                                 .allowPlainLogin = session.allowPlainLogin,
                                 .connectTimeout = session.connectTimeout,
                                 .sessionTimeout = session.sessionTimeout,
                                 .subject = email.Subject(),
                                 .body = email.Body(),
                                 .from = email.From(),
                                 .recipients = email.Recipients()};
        try {
            const helper::Message reply =
                helper.Exchange(helper::Encode(request),
                                session.sessionTimeout + MailMan::kCloseGrace + kHelperMargin, session.stop);
            if (reply.kind == helper::MessageKind::Failed) return MailOutcome{false, {}, helper::DecodeFailed(reply).message};
            const helper::MailSent sent = helper::DecodeMailSent(reply);
            return MailOutcome{sent.sent, sent.log, sent.failure};
        } catch (const NetworkHelperStopped&) {
            return MailOutcome{false, {}, kSendAbandoned};
        } catch (const CorvaneError& e) {
            return MailOutcome{false, {}, e.what()};
        }
    };
}

}  // namespace corvane
