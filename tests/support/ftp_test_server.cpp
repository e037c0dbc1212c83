/*
 * Starts the Python FTP server as a child process, trying up to five times with a port picked
 * anew. The constructor returns once the server has printed ready and its port answers, and
 * otherwise throws with the server's stderr.
 */
#include "support/ftp_test_server.h"

#include <chrono>
#include <stdexcept>

namespace corvane::test {

FtpTestServer::FtpTestServer(std::string user, std::string password)
    : user_(std::move(user)), password_(std::move(password)) {
    using namespace std::chrono_literals;
    // A free port can be taken by someone else before the server binds it: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = FreeLoopbackPort();
        Process::Options options;
        options.args = {Python(), (SourceDir() / "tests/support/ftp_server.py").string(), std::to_string(port_),
                        home_.path().string(), user_, password_};
        options.stdoutFile = logs_ / "ftp.out";
        options.stderrFile = logs_ / "ftp.err";
        process_ = std::make_unique<Process>(options);
        // An early exit also ends this wait, so the next attempt starts without using up the 60
        // seconds; Running() then separates the two outcomes.
        if (WaitUntil([this] { return ReadFile(logs_ / "ftp.out").find("ready") != std::string::npos ||
                                      !process_->Running(); },
                      60s) &&
            process_->Running() && WaitForPort(port_, 30s)) {
            return;
        }
        // Lets go of this attempt's process before the next one uses the same log files.
        process_.reset();
    }
    throw std::runtime_error("the FTP test server did not start: " + ReadFile(logs_ / "ftp.err"));
}

FtpTestServer::~FtpTestServer() = default;

}  // namespace corvane::test
