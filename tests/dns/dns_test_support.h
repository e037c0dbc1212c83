#pragma once
// What the DNS tests share: a hive with its protector in a temp folder, an updater whose
// clients are counted, and the event log it wrote.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dns/dns_updater.h"
#include "providers/dns_provider.h"
#include "support/test_support.h"

namespace corvane::test {

// Counts what a real client is asked to do.
class CountingClient final : public dns::RecordClient {
public:
    CountingClient(std::unique_ptr<dns::RecordClient> inner, std::shared_ptr<std::atomic<int>> reads,
                   std::shared_ptr<std::atomic<int>> updates)
        : inner_(std::move(inner)), reads_(std::move(reads)), updates_(std::move(updates)) {}
    bool CanRead() const override { return inner_->CanRead(); }
    dns::RecordRead Read(dns::RecordType type) override {
        ++*reads_;
        return inner_->Read(type);
    }
    dns::Answer Update(const dns::WantedAddresses& wanted) override {
        ++*updates_;
        return inner_->Update(wanted);
    }

private:
    std::unique_ptr<dns::RecordClient> inner_;
    std::shared_ptr<std::atomic<int>> reads_, updates_;
};

struct LoggedEvent {
    EventType type;
    std::string text;
};

// A hive, a protector and an updater over the real protocol clients.
class UpdaterBench {
public:
    using ClientMaker = std::function<std::unique_ptr<dns::RecordClient>(const dns::Entry&)>;

    // The real protocol clients unless `maker` makes others.
    explicit UpdaterBench(ClientMaker maker = {})
        : maker_(maker ? std::move(maker)
                       : [](const dns::Entry& e) { return dns::MakeRecordClient(e, dns::HttpLimits{}); }),
          hive_(dir_ / "registry.db"), protector_(dir_ / "machine.key"),
          updater_(hive_, protector_,
                   {[this](const dns::Entry& e) { return std::make_unique<CountingClient>(maker_(e), reads, updates); },
                    [this] { return now; },
                    [this](EventType type, const std::string& text) { events.push_back({type, text}); }}) {}

    Hive& hive() { return hive_; }
    DataProtector& protector() { return protector_; }
    dns::Updater& updater() { return updater_; }
    const TempDir& dir() const { return dir_; }

    void Save(const std::string& name, const std::vector<std::pair<std::string, std::string>>& values,
              bool isNew = true) {
        dns::SaveEntry(hive_, protector_, name, values, isNew);
    }
    dns::StoredEntry Stored(const std::string& name) { return *dns::ReadEntry(hive_, protector_, name); }
    std::string Events() const {
        std::string all;
        for (const auto& e : events) all += e.text + "\n";
        return all;
    }

    std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> updates = std::make_shared<std::atomic<int>>(0);
    std::time_t now = 1'800'000'000;
    std::vector<LoggedEvent> events;

private:
    ClientMaker maker_;
    TempDir dir_;
    Hive hive_;
    DataProtector protector_;
    dns::Updater updater_;
};

}  // namespace corvane::test
