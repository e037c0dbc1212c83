// Each provider's own rule over the settings, as saving applies it.
#include <gtest/gtest.h>

#include "core/errors.h"
#include "dns/dns_test_support.h"

namespace corvane::test {
namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

TEST(ProviderRules, SavingAppliesEachProvidersRule) {
    // The problem is searched for within the error's message, so part of the sentence is enough.
    struct Case {
        Values values;
        std::string problem;  // empty: saved
    };
    // ahome.example.org ends in the letters of home.example.org but not at a dot, so comparing
    // endings alone would wrongly accept it. Example.ORG is the zone itself in other letter case
    // and is saved. For freedns IPv6 is refused beside IPv4, which this case leaves at its
    // default, and saved once IPv4 is "0"; inwx refuses that same pair of settings.
    const std::vector<Case> cases{
        {{{"Protocol", "porkbun"}, {"Hostname", "home.other.org"}, {"Zone", "example.org"}, {"Token", "k"}, {"Password", "s"}},
         "the hostname home.other.org is not in the zone example.org"},
        {{{"Protocol", "vultr"}, {"Hostname", "ahome.example.org"}, {"Zone", "home.example.org"}, {"Token", "k"}},
         "the hostname ahome.example.org is not in the zone home.example.org"},
        {{{"Protocol", "linode"}, {"Hostname", "localhost"}, {"Token", "k"}}, "no Zone is set"},
        {{{"Protocol", "gandi"}, {"Hostname", "Example.ORG"}, {"Zone", "example.org"}, {"Token", "k"}}, ""},
        {{{"Protocol", "desec"}, {"Hostname", "a.b.example.org"}, {"Zone", "example.org"}, {"Token", "k"}}, ""},
        {{{"Protocol", "namecheap"}, {"Hostname", "home.example.org"}, {"Password", "p"}, {"IPv6", "1"}},
         "this provider keeps no AAAA record"},
        {{{"Protocol", "namecheap"}, {"Hostname", "home.example.org"}, {"Zone", "example.net"}, {"Password", "p"}},
         "is not in the zone example.net"},
        {{{"Protocol", "ovh"}, {"Hostname", "h.example.org"}, {"Username", "u"}, {"Password", "p"}, {"IPv6", "1"}},
         "this provider keeps no AAAA record"},
        {{{"Protocol", "freedns"}, {"Hostname", "h.mooo.com"}, {"Token", "t"}, {"IPv6", "1"}},
         "a FreeDNS AAAA record has a token of its own"},
        {{{"Protocol", "freedns"}, {"Hostname", "h.mooo.com"}, {"Token", "t"}, {"IPv4", "0"}, {"IPv6", "1"}}, ""},
        {{{"Protocol", "inwx"}, {"Hostname", "h.example.org"}, {"Username", "u"}, {"Password", "p"}, {"IPv4", "0"}, {"IPv6", "1"}},
         "INWX sets the A record to 127.0.0.1"},
        {{{"Protocol", "route53"}, {"Hostname", "h.example.org"}, {"Username", "AKID"}, {"Password", "s"}}, "no Zone is set"},
        {{{"Protocol", "porkbun"}, {"Hostname", "h.example.org"}, {"Token", "k"}}, "no Password is set"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Takes the first value as the provider's name, so Protocol has to stay first in every
        // case.
        SCOPED_TRACE(c.values.front().second + ": " + c.problem);
        // Made anew for each case, so no entry saved by an earlier case is in the bench; the names
        // run from e0 to e12.
        UpdaterBench bench;
        const std::string name = "e" + std::to_string(n++);
        if (c.problem.empty()) {
            EXPECT_NO_THROW(bench.Save(name, c.values));
            continue;
        }
        try {
            bench.Save(name, c.values);
            // Reached only if Save did not throw. It records the failure and lets the loop go on
            // to the remaining cases.
            ADD_FAILURE() << "saved";
        } catch (const CorvaneError& e) {
            EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace corvane::test
