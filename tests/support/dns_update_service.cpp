/*
 * Runs the Python update service as a child process and exchanges files with it in a temporary
 * folder. The state goes in through SetState, while the port, the current state and the request
 * log are read back from there.
 */
#include "support/dns_update_service.h"

#include <filesystem>
#include <stdexcept>

namespace corvane::test {

FakeUpdateService::FakeUpdateService(const nlohmann::json& state) {
    // Done before the start, so the state files exist when the service comes up.
    SetState(state);
    Process::Options options;
    options.args = {Python(), (SourceDir() / "tests/support/dns_update_service.py").string(), dir_.path().string()};
    options.stderrFile = dir_ / "stderr";
    process_ = std::make_unique<Process>(options);
    // A port file with content is the sign that the service is up.
    if (!WaitUntil([this] { return !ReadFile(dir_ / "port").empty(); }, std::chrono::seconds(30))) {
        throw std::runtime_error("the update service did not start: " + ReadFile(dir_ / "stderr"));
    }
    port_ = static_cast<std::uint16_t>(std::stoi(ReadFile(dir_ / "port")));
}

FakeUpdateService::~FakeUpdateService() = default;

std::string FakeUpdateService::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void FakeUpdateService::SetState(const nlohmann::json& state) {
    // Written whole and renamed, so the service never reads half of it.
    WriteFile(dir_ / "state.json.new", state.dump());
    std::filesystem::rename(dir_ / "state.json.new", dir_ / "state.json");
    // State() reads this file, so it returns the new state even before a request has come in.
    WriteFile(dir_ / "current.json", state.dump());
}

nlohmann::json FakeUpdateService::State() const { return nlohmann::json::parse(ReadFile(dir_ / "current.json")); }

std::vector<PageRequest> FakeUpdateService::Requests() const { return ReadRequestLog(dir_ / "requests"); }

}  // namespace corvane::test
