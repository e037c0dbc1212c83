/*
 * Runs a Python lookup page as a child process and talks to it through files in a temporary
 * folder. The constructor writes an empty script, starts the page and waits for its port file;
 * SetScript later replaces the script while the page runs. What the page received comes back
 * through its request log, which ReadRequestLog turns into PageRequest values.
 */
#include "support/lookup_page.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <sstream>
#include <stdexcept>

#include "core/text_rules.h"

namespace corvane::test {

// When a header was sent more than once, the first one logged is returned.
std::string PageRequest::Header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (EqualsIgnoringCase(key, name)) return value;
    }
    return {};
}

LookupPage::LookupPage(std::string host) : LookupPage(std::move(host), {}, {}) {}

LookupPage::LookupPage(std::string host, const std::filesystem::path& cert, const std::filesystem::path& key)
    : host_(std::move(host)), tls_(!cert.empty()) {
    // Written before the process starts, so the page finds a script from its first request on.
    SetScript({});
    Process::Options options;
    options.args = {Python(), (SourceDir() / "tests/support/lookup_page.py").string(), dir_.path().string(), host_};
    if (tls_) options.args.insert(options.args.end(), {cert.string(), key.string()});
    options.stderrFile = dir_ / "stderr";
    process_ = std::make_unique<Process>(options);
    bool up = WaitUntil([this] { return !ReadFile(dir_ / "port").empty(); }, std::chrono::seconds(30));
    if (!up) throw std::runtime_error("lookup page did not start: " + ReadFile(dir_ / "stderr"));
    port_ = static_cast<std::uint16_t>(std::stoi(ReadFile(dir_ / "port")));
}

// Members go in reverse order, so process_ is destroyed before the folder the page works in.
LookupPage::~LookupPage() = default;

void LookupPage::SetScript(const std::vector<PageReply>& replies) {
    nlohmann::json script = nlohmann::json::array();
    for (const PageReply& r : replies) {
        nlohmann::json entry;
        if (r.hang) entry["hang"] = true;
        if (r.close) entry["close"] = true;
        entry["status"] = r.status;
        entry["body"] = r.body;
        if (!r.location.empty()) entry["location"] = r.location;
        if (r.delay > 0) entry["delay"] = r.delay;
        if (r.announce > 0) entry["announce"] = r.announce;
        // Headers form a JSON object, so a name given twice keeps its last value.
        for (const auto& [name, value] : r.headers) entry["headers"][name] = value;
        script.push_back(entry);
    }
    // The generation rises on each call, so setting the same replies again still gives the page a
    // different script file.
    nlohmann::json file = {{"generation", ++generation_}, {"replies", script}};
    // Written whole and renamed, so the page never reads half a script.
    WriteFile(dir_ / "script.new", file.dump());
    std::filesystem::rename(dir_ / "script.new", dir_ / "script");
}

std::string LookupPage::Url(const std::string& path) const {
    const bool v6 = host_.find(':') != std::string::npos;
    return std::string(tls_ ? "https://" : "http://") + (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_) + path;
}

std::vector<PageRequest> LookupPage::Requests() const { return ReadRequestLog(dir_ / "requests"); }

std::vector<PageRequest> ReadRequestLog(const std::filesystem::path& file) {
    std::vector<PageRequest> out;
    std::istringstream in(ReadFile(file));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded()) continue;  // a line still being written
        PageRequest r;
        r.method = j.value("method", "");
        r.path = j.value("path", "");
        r.version = j.value("version", "");
        for (auto& [k, v] : j["headers"].items()) r.headers.emplace_back(k, v.get<std::string>());
        const std::string hex = j.value("body", "");
        // Two hex digits make one byte: "4869" becomes "Hi". A last digit without a partner is
        // dropped.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
            r.body += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        }
        out.push_back(std::move(r));
    }
    return out;
}

int LookupPage::MaxConcurrent() const {
    std::string text = ReadFile(dir_ / "max_concurrent");
    // An empty text counts as 0 here because std::stoi throws on it.
    return text.empty() ? 0 : std::stoi(text);
}

}  // namespace corvane::test
