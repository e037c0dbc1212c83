#pragma once
// A home network of the test's own: the test thread is the LAN machine (10.200.0.2, default
// route through the router 10.200.0.1 in namespace "gw", which masquerades it as 203.0.113.7 on
// its outside interface "gw-x"). In "inet" the outside servers listen on 203.0.113.1 (seeing
// the router's 203.0.113.7) and on 10.9.0.1, over a direct link that shows them the machine's
// private 10.9.0.2.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/network_namespace.h"
#include "support/test_support.h"

namespace corvane::test {

class HomeNetwork : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A daemon inside the named namespace ("gw" or "inet"); killed at the end of the test.
    Process& Start(const std::string& where, std::vector<std::string> args, const std::string& logName);
    void IpIn(const std::string& where, std::vector<std::string> args);
    std::string Namespace(const std::string& where) const { return prefix_ + where; }

    // Knot answering the asker's address at the apex of myip.test, on both outside addresses.
    void StartKnot();
    // coturn, STUN only, on 203.0.113.1:3478.
    void StartStun();
    // miniupnpd as the router, NAT-PMP and UPnP on; `externalAddress` set with -o unless empty.
    Process& StartRouter(const std::string& externalAddress);
    // For the answers miniupnpd will not give: a NAT-PMP gateway on 10.200.0.1:5351 answering
    // every address request with `address` (result 0), laid out as RFC 6886 says. Writing
    // another address into dir_/natpmp.address makes it answer (and, unless told not to,
    // announce) that one.
    // The router's outside address moves to `address` (masqueraded from then on).
    void MoveRouterOutside(const std::string& from, const std::string& to);
    void StartNatPmpResponder(const std::string& address, bool announce = true);
    std::string Log(const std::string& name) const { return ReadFile(dir_ / name); }

    NetworkNamespace lan_;  // the test thread's own namespace: the LAN machine
    TempDir dir_;
    std::string prefix_;
    std::vector<std::string> made_;
    std::vector<std::unique_ptr<Process>> daemons_;
};

}  // namespace corvane::test
