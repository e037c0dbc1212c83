#pragma once
// Whether home can be reached from outside, judged from the router's external address, the
// machine's own addresses and the public address the sources agree on; and the texts every
// client shows of the verdict.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

enum class Reachability { Unknown, Direct, Nat, DoubleNat, Cgnat };

// "unknown", "direct", "nat", "double-nat", "cgnat": the word of the status and the metrics.
std::string_view ReachabilityWord(Reachability verdict);
std::optional<Reachability> ReachabilityFromWord(std::string_view word);

// "Reachable from outside: ...", as the status shows it.
std::string ReachabilityText(Reachability verdict);

struct RouterView {
    bool answered = false;         // the router told its external address, or that it has none
    std::string externalAddress;   // empty when it has none
};

// direct: the machine holds the public address; unknown: no router answered; double-nat: the
// router's external address is private (or it has none to tell); cgnat: it is in 100.64.0.0/10,
// or differs from the public address; nat: the router holds the public address.
Reachability JudgeReachability(const RouterView& router, const std::vector<std::string>& localAddresses,
                               const std::string& publicAddress);

// Every address of the machine's interfaces that are up, loopback included.
std::vector<std::string> MachineAddresses();

}  // namespace corvane
