/*
 * Collects the parts of an email and sends it over SMTP with libcurl. Email holds sender,
 * recipients and texts; MailMan keeps the server settings in Impl, and SendEmail either hands them
 * to a transport or runs Impl::Send. Send checks the parts, builds the message and runs one
 * session on a handle kept between sends, while the progress callback watches for stop requests
 * and the debug callback fills the session log. Problems found before connecting travel as
 * SendRefused and end as a return of 0 with a reason; a MailError goes out to the caller.
 */
#include "alerts/mail.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <optional>
#include <stdexcept>

#include "alerts/mail_message.h"
#include "alerts/mail_session_log.h"
#include "core/curl_support.h"
#include "core/errors.h"
#include "core/secret_memory.h"
#include "core/text_rules.h"

namespace corvane {

// ---- Email ---------------------------------------------------------------------------

void Email::SetSubject(std::string subject) { subject_ = std::move(subject); }
void Email::SetBody(std::string body) { body_ = std::move(body); }
void Email::SetFrom(std::string from) { from_ = std::move(from); }

// True only when at least one address was added and no entry failed to parse. Blank entries are no
// fault: "a@b,,c@d" adds two and gives true, while "," gives false. Good addresses stay in the
// list even when the result is false.
bool Email::AddMultipleTo(std::string_view commaSeparated) {
    bool allGood = true;
    bool added = false;
    for (const auto& entry : mail::SplitAddressList(commaSeparated)) {
        if (TrimBlanks(entry).empty()) continue;  // "a@b,", "a@b, ,c@d"
        auto parsed = mail::ParseMailAddress(entry);
        if (parsed.address.empty()) {
            allGood = false;
            continue;
        }
        to_.emplace_back(std::move(parsed.name), std::move(parsed.address));
        added = true;
    }
    return allGood && added;
}

// The name given here is used, and one parsed out of the address text is dropped. An address that
// does not parse leaves the list unchanged.
bool Email::AddTo(std::string_view name, std::string_view address) {
    auto parsed = mail::ParseMailAddress(address);
    if (parsed.address.empty()) return false;
    to_.emplace_back(std::string(name), std::move(parsed.address));
    return true;
}

// ---- MailMan -------------------------------------------------------------------------

namespace {

void GlobalInit() {
    const CURLcode result = curl::GlobalInit();
    if (result != CURLE_OK) {
        throw MailError(std::string("The mail component could not start: ") + curl_easy_strerror(result));
    }
}

using CurlEasy = curl::Easy;
using CurlList = curl::List;
using CurlUrl = curl::Url;

// A view into the message text, so that string has to live until curl_easy_perform returns.
struct UploadSource {
    std::string_view data;
    std::size_t offset = 0;
};

// Hands out the next piece; a return of 0 tells libcurl that the upload is complete. With a buffer
// of 16384 bytes, a message of 20000 goes out as 16384, then 3616, then 0. offset never passes the
// size, so the subtraction cannot wrap.
std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* userp) {
    auto* source = static_cast<UploadSource*>(userp);
    const std::size_t n = std::min(size * count, source->data.size() - source->offset);
    std::memcpy(buffer, source->data.data() + source->offset, n);
    source->offset += n;
    return n;
}

// libcurl does not end data with a null, so the text is taken by its size. The return value has to
// be 0.
int OnDebug(CURL*, curl_infotype type, char* data, std::size_t size, void* userp) {
    auto* log = static_cast<mail::SessionLog*>(userp);
    const std::string_view text(data, size);
    switch (type) {
    case CURLINFO_TEXT: log->Info(text); break;
    case CURLINFO_HEADER_IN: log->FromServer(text); break;
    case CURLINFO_HEADER_OUT: log->ToServer(text); break;
    default: break;  // message data and TLS records stay out of the log
    }
    return 0;
}

// A failure found before any connection is made.
struct SendRefused {
    // Goes to Fail() unchanged and so becomes the text of LastFailureReason().
    std::string reason;
};

// Watches a send from libcurl's progress callback, which runs about once a second also while
// a reply is awaited and while the connection is being closed.
struct SendWatch {
    std::stop_token stop;
    // End of the session time plus kCloseGrace.
    std::chrono::steady_clock::time_point closeBy;
    // Set just before the transfer is aborted: libcurl gives the same code for both aborts of
    // OnProgress, and Send needs to tell a stop request from a passed deadline.
    bool stopped = false;
};

// A return other than 0 makes libcurl abort the transfer. The stop request is looked at first, so
// it is still noted as a stop when the deadline has passed too.
int OnProgress(void* userp, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* watch = static_cast<SendWatch*>(userp);
    if (watch->stop.stop_requested()) {
        watch->stopped = true;
        return 1;
    }
    // Past the session's end only closing can be left: a server that does not answer QUIT is
    // not waited for.
    return std::chrono::steady_clock::now() >= watch->closeBy ? 1 : 0;
}

constexpr const char* kStopped = kSendAbandoned;

}  // namespace

struct MailMan::Impl {
    CurlEasy curl;
    bool ssl = false;
    std::string host;
    int port = 25;
    std::string user;
    std::string password;
    bool allowPlainLogin = false;
    std::chrono::milliseconds connectTimeout{15000};
    // Bounds the whole transfer, connecting included; Send cuts the connect time to it when it is
    // the shorter one.
    std::chrono::milliseconds sessionTimeout{20000};
    std::stop_token stop;
    mail::SessionLog log;
    std::string failure;
    // While this is empty, SendEmail runs Send itself.
    MailTransport transport;
    // While set, LastErrorText() gives this instead of the text of log.
    std::optional<std::string> carriedLog;  // the transport's account of its send

    // Creates the handle at the first call and keeps it for later sends. Send resets its options
    // each time, so no setting of one message reaches the next.
    CURL* Handle() {
        if (!curl) {
            curl.reset(curl_easy_init());
            if (!curl) throw MailError("The mail component could not create an SMTP session.");
        }
        return curl.get();
    }

    CurlUrl MakeUrl() const;
    std::string CaBundleBlob() const;
    int Send(const Email& email);
    int Fail(std::string reason);
};

// libcurl's global set-up has to come before the first handle. Asking for the handle here makes a
// failure show when the object is made and not at the first send.
MailMan::MailMan() : impl_(std::make_unique<Impl>()) {
    GlobalInit();
    impl_->Handle();
}

// Wiped here, while Impl still owns the string's memory.
MailMan::~MailMan() { WipeSecret(impl_->password); }

void MailMan::SetSsl(int on) { impl_->ssl = on != 0; }
void MailMan::SetSmtpHost(std::string host) { impl_->host = std::move(host); }
void MailMan::SetSmtpPort(int port) { impl_->port = port; }
void MailMan::SetSmtpUsername(std::string user) { impl_->user = std::move(user); }
void MailMan::SetSmtpPassword(std::string password) { impl_->password = std::move(password); }
void MailMan::SetAllowPlainLogin(bool allow) { impl_->allowPlainLogin = allow; }
void MailMan::SetStopToken(std::stop_token stop) { impl_->stop = std::move(stop); }
void MailMan::SetConnectTimeout(std::chrono::milliseconds timeout) { impl_->connectTimeout = timeout; }
void MailMan::SetSessionTimeout(std::chrono::milliseconds timeout) { impl_->sessionTimeout = timeout; }

void MailMan::SetTransport(MailTransport transport) { impl_->transport = std::move(transport); }

// Returns 1 when the message was sent and 0 when not; LastFailureReason() then tells why.
int MailMan::SendEmail(const Email& email) {
    // Dropped first, or a send through Send would go on showing the account of an earlier
    // transport.
    impl_->carriedLog.reset();
    if (!impl_->transport) return impl_->Send(email);
    const Impl& i = *impl_;
    MailOutcome outcome = i.transport({.ssl = i.ssl,
                                       .host = i.host,
                                       .port = i.port,
                                       .username = i.user,
                                       .password = i.password,
                                       .allowPlainLogin = i.allowPlainLogin,
                                       .connectTimeout = i.connectTimeout,
                                       .sessionTimeout = i.sessionTimeout,
                                       .stop = i.stop},
                                      email);
    impl_->carriedLog = std::move(outcome.log);
    // A success clears the reason left by an earlier failure.
    impl_->failure = outcome.sent ? std::string() : std::move(outcome.failure);
    return outcome.sent ? 1 : 0;
}

std::string MailMan::LastErrorText() const { return impl_->carriedLog ? *impl_->carriedLog : impl_->log.Text(); }
std::string MailMan::LastFailureReason() const { return impl_->failure; }

// Send forbids reuse of its connection, so none is left to close here and the answer is simply 1.
int MailMan::CloseSmtpConnection() { return 1; }

// Throws SendRefused for settings the user can correct and MailError when libcurl has no memory
// for the URL.
CurlUrl MailMan::Impl::MakeUrl() const {
    if (host.empty()) throw SendRefused{"No SMTP server is set."};
    if (port < 0 || port > 65535) throw SendRefused{"The SMTP port " + std::to_string(port) + " is out of range."};
    CurlUrl url(curl_url());
    if (!url) throw MailError("The mail component is out of memory.");
    // Each part is set on its own, so a host text cannot smuggle in a path, a user or a port.
    if (curl_url_set(url.get(), CURLUPART_SCHEME, ssl ? "smtps" : "smtp", 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK) {
        throw SendRefused{"The SMTP server name \"" + host + "\" is not a valid host name."};
    }
    // Port 0 leaves the port out, and libcurl then takes the scheme's default: 25 for smtp, 465
    // for smtps.
    if (port != 0) {
        const std::string portText = std::to_string(port);
        curl_url_set(url.get(), CURLUPART_PORT, portText.c_str(), 0);
    }
    return url;
}

// Turns the exception into SendRefused, so certificates that cannot be had count as a failed send
// with a reason.
std::string MailMan::Impl::CaBundleBlob() const {
    try {
        return curl::TrustedCaBlob();
    } catch (const std::runtime_error& e) {
        throw SendRefused{e.what()};
    }
}

// Returns the 0 that means "not sent", so Send can end with "return Fail(...)".
int MailMan::Impl::Fail(std::string reason) {
    failure = std::move(reason);
    log.Note("Failed: " + failure);
    return 0;
}

// Returns 1 once the server has accepted the message, else 0 through Fail(). Addresses,
// certificates and the message are all made ready before curl_easy_perform, so a refusal among
// them opens no connection.
int MailMan::Impl::Send(const Email& email) {
    log.Clear();
    failure.clear();
    // Takes both parts: a user name without a password sends without login.
    const bool login = !user.empty() && !password.empty();
    if (login) {
        // The forms the password can take in the session: plain, in Base64 as AUTH LOGIN sends it,
        // and the two layouts of AUTH PLAIN, without and with the user as authorization identity.
        // They are given to the log before the session starts, since OnDebug records the commands
        // sent. The null bytes are made with std::string(1, '\0') because a "\0" literal would add
        // nothing.
        log.AddSecret(password);
        log.AddSecret(mail::Base64(password));
        log.AddSecret(mail::Base64(std::string(1, '\0') + user + std::string(1, '\0') + password));
        log.AddSecret(mail::Base64(user + std::string(1, '\0') + user + std::string(1, '\0') + password));
    }

    // Taken outside the try block because the handler below resets the same handle.
    CURL* handle = Handle();
    try {
        if (stop.stop_requested()) throw SendRefused{kStopped};
        const CurlUrl url = MakeUrl();
        const mail::MailAddress from = mail::ParseMailAddress(email.From());
        if (from.address.empty()) throw SendRefused{"No sender address is set."};
        if (auto problem = mail::AddressProblem(from.address); !problem.empty()) {
            throw SendRefused{"Sender refused: " + problem + "."};
        }
        if (email.Recipients().empty()) throw SendRefused{"No recipient is set."};

        mail::MessageParts parts;
        parts.from = from;
        CurlList recipients;
        for (const auto& [name, address] : email.Recipients()) {
            // One recipient with a problem refuses the whole message, so it is not sent to a part
            // of the list.
            if (auto problem = mail::AddressProblem(address); !problem.empty()) {
                throw SendRefused{"Recipient refused: " + problem + "."};
            }
            curl_slist* grown = curl_slist_append(recipients.get(), ("<" + address + ">").c_str());
            if (!grown) throw MailError("The mail component is out of memory.");
            // curl_slist_append returns the head of the same list, so ownership is let go before
            // reset(); otherwise reset() would free the list it has just been given. On failure
            // the old list is still owned and is freed as usual.
            recipients.release();
            recipients.reset(grown);
            parts.to.push_back({name, address});
        }
        const std::time_t now = std::time(nullptr);
        parts.subject = email.Subject();
        parts.body = email.Body();
        parts.date = mail::RfcDate(now);
        parts.messageId = mail::MakeMessageId(from.address, now);
        const std::string message = mail::BuildMessage(parts);
        const std::string caBlob = CaBundleBlob();

        // A login needs encryption: STARTTLS becomes a must unless plain logins are allowed.
        const bool tlsRequired = ssl || (login && !allowPlainLogin);
        // Stays null when libcurl cannot build the text, and the log line then shows the host
        // alone.
        char* urlText = nullptr;
        curl_url_get(url.get(), CURLUPART_URL, &urlText, 0);
        log.Note(std::string("Connecting to ") + (urlText ? urlText : host) +
                 (ssl           ? " (TLS from the start)"
                  : tlsRequired ? " (STARTTLS required: the login is never sent unencrypted)"
                                : " (STARTTLS when the server offers it)"));
        curl_free(urlText);
        log.Note(login ? "Logging in as \"" + user + "\"" : std::string("Sending without login"));
        log.Note("Sender <" + from.address + ">, " + std::to_string(parts.to.size()) + " recipient(s)");

        UploadSource source{message};
        char errorBuffer[CURL_ERROR_SIZE] = {};
        // The handle may have served an earlier send, whose login and other options would
        // otherwise still apply.
        curl_easy_reset(handle);
        // libcurl keeps only the pointer here, as it does for the recipient list, the error buffer
        // and the callback data, so these locals must outlive curl_easy_perform.
        curl_easy_setopt(handle, CURLOPT_CURLU, url.get());
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
        // CURLUSESSL_ALL fails the send when the connection cannot be encrypted, while
        // CURLUSESSL_TRY goes on without encryption.
        curl_easy_setopt(handle, CURLOPT_USE_SSL, static_cast<long>(tlsRequired ? CURLUSESSL_ALL : CURLUSESSL_TRY));
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
        // An empty blob leaves libcurl with its own default certificates.
        if (!caBlob.empty()) {
            curl_blob blob{const_cast<char*>(caBlob.data()), caBlob.size(), CURL_BLOB_COPY};
            curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
        }
        // The session is bounded as a whole; closing (QUIT) runs on this handle too, since no
        // connection is kept, so the progress callback bounds it and can stop it.
        SendWatch watch{stop, std::chrono::steady_clock::now() + sessionTimeout + kCloseGrace};
        // Connecting may not outlast the session: with the defaults it gets 15 s of the 20, and
        // with a session time of 5 s it gets 5.
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(std::min(connectTimeout, sessionTimeout).count()));
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(sessionTimeout.count()));
        curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
        // Progress reports are off by default, and OnProgress would then not be called.
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &OnProgress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &watch);
        // Keeps libcurl from using signals for its time-outs, which does not go together with
        // several threads.
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        if (login) {
            curl_easy_setopt(handle, CURLOPT_USERNAME, user.c_str());
            curl_easy_setopt(handle, CURLOPT_PASSWORD, password.c_str());
        }
        const std::string mailFrom = "<" + from.address + ">";
        curl_easy_setopt(handle, CURLOPT_MAIL_FROM, mailFrom.c_str());
        curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
        curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(handle, CURLOPT_READFUNCTION, &ReadUpload);
        curl_easy_setopt(handle, CURLOPT_READDATA, &source);
        curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
        // The buffer starts with a null byte, so it reads as empty when libcurl has written no
        // detail.
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
        // libcurl calls the debug function only in verbose mode; without this the log would hold
        // just the notes made here.
        curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &OnDebug);
        curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &log);

        const CURLcode code = curl_easy_perform(handle);
        // Drop every pointer into this call's locals.
        curl_easy_reset(handle);

        // Looked at before the stop flag: a message the server has accepted counts as sent even if
        // a stop was asked for while closing.
        if (code == CURLE_OK) {
            log.Note("Sent: the server accepted the message.");
            return 1;
        }
        if (watch.stopped) return Fail(kStopped);
        // Only a required STARTTLS gives this: not offered, or refused by the server.
        if (code == CURLE_USE_SSL_FAILED && !ssl) return Fail(kPlainLoginRefused);
        // Built from the general text of the code, libcurl's detail when it says something else,
        // and the server's last failure reply when there is one: "<code text>: <detail> (server
        // reply: <reply>)".
        std::string reason = curl_easy_strerror(code);
        if (errorBuffer[0] != '\0' && reason != errorBuffer) reason += std::string(": ") + errorBuffer;
        if (!log.LastFailureReply().empty()) reason += " (server reply: " + log.LastFailureReply() + ")";
        return Fail(std::move(reason));
    } catch (const SendRefused& refused) {
        curl_easy_reset(handle);
        return Fail(refused.reason);
    }
}

}  // namespace corvane
