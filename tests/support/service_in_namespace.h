#pragma once
// The base of tests that run the real service in a network namespace of their own: a lookup
// page inside it, a copy of the service program (so its history log is the test's alone) and a
// hive of the test's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "support/lookup_page.h"
#include "support/network_namespace.h"
#include "support/stored_settings.h"
#include "support/test_support.h"

namespace corvane::test {

class ServiceInNamespace : public ::testing::Test {
protected:
    // Where the namespace cannot be made the test is skipped: a SetUp of its own checks
    // IsSkipped() after this one.
    void SetUp() override {
        if (!net_.Available()) GTEST_SKIP() << "cannot make a network namespace here (needs root)";
        page_ = std::make_unique<LookupPage>();
        program_ = programDir_ / "CorvaneService";
        std::filesystem::copy_file(BinDir() / "CorvaneService", program_);
    }

    void SetSettings(const SettingList& settings) { StoreSettings(dataDir_ / "registry.db", settings); }

    // A veth pair: name carries the address (prefix included); both ends up or both down.
    void Interface(const std::string& name, const std::string& address, bool up = true) {
        net_.Ip({"link", "add", name, "type", "veth", "peer", "name", name + "p"});
        net_.Ip({"addr", "add", address, "dev", name});
        if (!up) return;
        net_.Ip({"link", "set", name, "up"});
        net_.Ip({"link", "set", name + "p", "up"});
    }

    NetworkNamespace net_;  // first: every peer below starts inside it
    TempDir programDir_;
    TempDir dataDir_;
    std::unique_ptr<LookupPage> page_;
    std::filesystem::path program_;
    std::uint16_t controlPort_ = FreeLoopbackPort();  // inside the namespace
};

}  // namespace corvane::test
