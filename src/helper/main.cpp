// CorvaneHelper: the service's network helper. It confines itself, then answers the requests
// that come over its socket (descriptor 3) one at a time, until the service closes it.
#include <csignal>
#include <cstdio>
#include <exception>

#include <unistd.h>

#include "helper/request_handler.h"
#include "helper/sandbox.h"

int main() {
    using namespace corvane::helper;
    std::signal(SIGPIPE, SIG_IGN);
    try {
        PrepareBeforeSandbox();
        EnterSandbox();
        Message request;
        while (ReadMessage(kHelperSocket, request)) WriteMessage(kHelperSocket, Answer(request));
        if (kSanitized) {
            // The leak check at exit forks a tracer that the sandbox ends, and then waits for it
            // for ever; the same exchange code is leak-checked in the tests' own processes.
            std::fflush(nullptr);
            ::_exit(0);
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "CorvaneHelper: %s\n", e.what());
        return 1;
    }
}
