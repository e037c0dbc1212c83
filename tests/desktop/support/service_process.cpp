/*
 * Runs the service program as a child process and talks to it through a new ControlClient for each
 * request. The constructor fills the hive, then tries ports until Launch gets an answer; a later
 * Stop and Start reuse that port and hive. The destructor ends the child through Stop as well.
 */
#include "support/service_process.h"

#include <signal.h>

#include <stdexcept>

namespace corvane::test {

namespace {

// Throws on a nonzero exit code, so a test does not go on with a half-written hive.
void Reg(const std::filesystem::path& hive, const std::vector<std::string>& args) {
    std::vector<std::string> command = {(BinDir() / "corvane-reg").string(), "--hive", hive.string()};
    command.insert(command.end(), args.begin(), args.end());
    std::string output;
    if (RunCommand(command, &output) != 0) throw std::runtime_error("corvane-reg failed: " + output);
}

}  // namespace

ServiceProcess::Carriers ServiceProcess::DefaultCarriers() {
    return {{"Alpha Mobile", "sms.alpha.example"}, {"Beta Wireless", "txt.beta.example"},
            {"Gamma Cellular", "gamma.example"}};
}

// The order matters: tests address these values by index from 0, such as 5 for the SMTP host and
// 11 for the phone number. A GetSettings reply has four lines ahead of them, so there they are at
// 9 and 15.
StringList FilledSettings() {
    return {"-1", "0", "0", "0", "owner@example.com", "127.0.0.1", "2525", "0", "-1", "mailer", "s3cret",
            "5555555555", "1", "", "", "", "", "0"};
}

ServiceProcess::ServiceProcess(const Carriers& carriers, const std::string& lookupURL) {
    registry_ = dir_ / "registry.db";
    // A closed port: the lookups fail at once and nothing leaves the machine.
    const std::uint16_t closed = FreeLoopbackPort();
    Reg(registry_, {"set", "SOFTWARE\\Corvane", "PublicIPLookupURL", "REG_SZ",
                    lookupURL.empty() ? "http://127.0.0.1:" + std::to_string(closed) + "/" : lookupURL});
    for (const auto& [name, gateway] : carriers)
        Reg(registry_, {"set", "SOFTWARE\\Corvane\\Mobile Providers", name, "REG_SZ", gateway});

    // A port taken by someone else between choosing and binding makes the service end: try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = FreeLoopbackPort();
        if (Launch()) return;
    }
    throw std::runtime_error("CorvaneService did not start: " + ReadFile(dir_ / "service.out"));
}

void ServiceProcess::Start() {
    if (!Launch()) throw std::runtime_error("CorvaneService did not start again: " + ReadFile(dir_ / "service.out"));
}

bool ServiceProcess::Launch() {
    Process::Options options;
    options.args = {(BinDir() / "CorvaneService").string(), "-CONSOLE"};
    options.env = {{"CORVANE_REGISTRY", registry_.string()},
                   {"CORVANE_CONTROL_PORT", std::to_string(port_)},
                   {"CORVANE_CHECK_INTERVAL_MS", "86400000"},
                   {"CORVANE_EVENT_LOG", (dir_ / "events.log").string()}};
    options.workDir = dir_.path();
    options.stdoutFile = dir_ / "service.out";
    options.stderrFile = dir_ / "service.out";
    process_ = std::make_unique<Process>(std::move(options));
    bool up = WaitUntil(
        [&] {
            // A process that has ended also stops the wait, so a lost port does not cost the full
            // 30 seconds. The Running check after the wait then turns this into false, and the
            // constructor moves on to another port.
            if (!process_->Running()) return true;
            try {
                ControlClient(ClientOptions()).UpdateStatus();
                return true;
            } catch (const ControlError&) {
                return false;
            }
        },
        std::chrono::seconds(30));
    return up && process_->Running();
}

ServiceProcess::~ServiceProcess() { Stop(); }

ControlClientOptions ServiceProcess::ClientOptions() const {
    ControlClientOptions options;
    options.port = port_;
    options.timeout = std::chrono::seconds(20);
    return options;
}

StringList ServiceProcess::GetSettings() const { return ControlClient(ClientOptions()).GetSettings(); }

StringList ServiceProcess::Status() const { return ControlClient(ClientOptions()).UpdateStatus(); }

void ServiceProcess::SaveSettings(const StringList& values) const {
    // The count goes first: 18 values are sent as 19 lines, the first being "18".
    StringList list = {std::to_string(values.size())};
    list.insert(list.end(), values.begin(), values.end());
    ControlClient(ClientOptions()).SaveSettings(list);
}

void ServiceProcess::Stop() {
    // A second call finds process_ empty and returns, so the destructor may follow a test's own
    // Stop.
    if (!process_) return;
    if (process_->Running()) {
        process_->Signal(SIGTERM);
        if (!process_->Wait(std::chrono::seconds(20))) process_->Signal(SIGKILL);
    }
    // Waits for the end after a SIGKILL, and also covers a child that had already ended by itself,
    // before the handle is dropped.
    process_->Wait(std::chrono::seconds(20));
    process_.reset();
}

bool ServiceProcess::Running() { return process_ && process_->Running(); }

}  // namespace corvane::test
