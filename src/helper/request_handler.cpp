/*
 * Carries out one decoded request and packs its outcome into a reply message. Answer picks the
 * exchange by kind, lets the matching decoder check the fields, and encodes what SendOne or Try
 * returns. PrepareBeforeSandbox has to run before confinement, while library files can still be
 * opened freely.
 */
#include "helper/request_handler.h"

#include <fcntl.h>
#include <netdb.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "alerts/mail.h"
#include "core/curl_support.h"
#include "core/file_descriptor.h"

namespace corvane::helper {

namespace {

MailSent SendOne(const SendMail& request) {
    // Needs both the switch and the special host, so without the switch this host is handled like
    // another server name.
    if (TestProbesEnabled() && request.host == kAbortProbeHost) std::abort();
    MailMan mailMan;
    mailMan.SetSsl(request.ssl ? 1 : 0);
    mailMan.SetSmtpHost(request.host);
    mailMan.SetSmtpPort(request.port);
    mailMan.SetSmtpUsername(request.username);
    mailMan.SetSmtpPassword(request.password);
    mailMan.SetAllowPlainLogin(request.allowPlainLogin);
    mailMan.SetConnectTimeout(request.connectTimeout);
    mailMan.SetSessionTimeout(request.sessionTimeout);
    Email email;
    email.SetSubject(request.subject);
    email.SetBody(request.body);
    email.SetFrom(request.from);
    for (const auto& [name, address] : request.recipients) email.AddTo(name, address);
    MailSent result;
    // Anything but 1 is still answered as a MailSent, with sent false and the reason in failure.
    result.sent = mailMan.SendEmail(email) == 1;
    result.log = mailMan.LastErrorText();
    result.failure = mailMan.LastFailureReason();
    return result;
}

// Takes a system call's result and must run before errno changes. Any error counts as refused, a
// missing file included; the detail text tells them apart.
ProbeResult Refusal(int rc) {
    if (rc >= 0) return {false, "allowed"};
    return {true, std::strerror(errno)};
}

ProbeResult Try(const Probe& probe) {
    if (probe.action == "read") {
        // The descriptor is closed only after Refusal has built the result, so the close cannot
        // disturb errno.
        UniqueFd fd(::open(probe.path.c_str(), O_RDONLY | O_CLOEXEC));
        return Refusal(fd.Get());
    }
    if (probe.action == "create") {
        UniqueFd fd(::open(probe.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        return Refusal(fd.Get());
    }
    if (probe.action == "exec") {
        char* const argv[] = {const_cast<char*>(probe.path.c_str()), nullptr};
        // execv returns only on failure; a successful one would replace the helper and no answer
        // would follow.
        return Refusal(::execv(probe.path.c_str(), argv));
    }
    if (probe.action == "abort") std::abort();
    if (probe.action == "hang") {
        // Never answers, so the waiting side has to end the exchange itself.
        for (;;) ::sleep(3600);
    }
    // A call outside the allow-list: the filter ends the helper.
    if (probe.action == "unlisted") return Refusal(static_cast<int>(::syscall(SYS_chroot, "/")));
    throw MessageError("The probe \"" + probe.action + "\" is unknown.");
}

}  // namespace

void PrepareBeforeSandbox() {
    curl::GlobalInit();
    // Loads the NSS modules for host names while their files can still be found by any path.
    addrinfo* found = nullptr;
    // Only the side effect matters: a failed lookup is ignored, and there is a list to free only
    // on success.
    if (::getaddrinfo("localhost", nullptr, nullptr, &found) == 0) ::freeaddrinfo(found);
}

// An exception becomes a Failed reply, so wrong fields in a well-formed frame do not end the
// helper's loop. A malformed frame throws earlier, in ReadMessage.
Message Answer(const Message& request) {
    try {
        switch (request.kind) {
        case MessageKind::SendMail: return Encode(SendOne(DecodeSendMail(request)));
        case MessageKind::Probe:
            if (!TestProbesEnabled()) return Encode(Failed{"Test probes are not enabled."});
            return Encode(Try(DecodeProbe(request)));
        default: return Encode(Failed{"The helper does not answer a " + std::string(KindName(request.kind)) + "."});
        }
    } catch (const std::exception& e) {
        return Encode(Failed{e.what()});
    }
}

}  // namespace corvane::helper
