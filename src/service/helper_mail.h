#pragma once
// The service's mail sends, carried out by the network helper: the mail component's own
// session runs there, so the server's replies are read in the sandbox.
#include "alerts/mail.h"

namespace corvane {

class NetworkHelper;

MailTransport HelperMailTransport(NetworkHelper& helper);

}  // namespace corvane
