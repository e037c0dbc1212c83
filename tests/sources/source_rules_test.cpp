// Source URLs, operators, the quorum and the reachability verdict.
#include <gtest/gtest.h>

#include "sources/address_source.h"
#include "sources/quorum.h"
#include "core/reachability.h"

namespace corvane {
namespace {

// Checks the rules that turn source answers into a verdict. A source URL is parsed, or refused
// with a reason, and its operator derived from it; votes are then counted by operator, and the
// router's address is held against the public one to judge whether the machine can be reached.
// Vote builds the answers for the quorum table. The tables pair an input with its expected result
// and name the case on a mismatch.
TEST(SourceUrl, ReadsServersPortsAndOptions) {
    // Scheme and host come out in lower case, while option values keep theirs; Class is found as
    // class, so option names fold too.
    const SourceUrl dns = ParseSourceUrl("DNS://Resolver1.OpenDNS.com/myip.opendns.com?type=A&Class=IN");
    EXPECT_EQ(dns.scheme, "dns");
    EXPECT_EQ(dns.host, "resolver1.opendns.com");
    EXPECT_EQ(dns.path, "/myip.opendns.com");
    EXPECT_EQ(dns.Option("type"), "A");
    EXPECT_EQ(dns.Option("class"), "IN");
    // The brackets only set the port apart from the colons of the address: host loses them and the
    // log form puts them back.
    const SourceUrl stun6 = ParseSourceUrl("stun://[2001:db8::1]:3479");
    EXPECT_EQ(stun6.host, "2001:db8::1");
    EXPECT_EQ(stun6.port, 3479);
    EXPECT_EQ(SourceForLog(stun6), "stun://[2001:db8::1]:3479");
    EXPECT_EQ(ParseSourceUrl("router://").host, "");
    // The log form stops at the host, so a key in the query does not reach the log.
    EXPECT_EQ(SourceForLog(ParseSourceUrl("https://api.example.org/ip?key=secret")), "https://api.example.org");
}

TEST(SourceUrl, RefusesWhatCanNeverWork) {
    struct Case {
        const char* url;
        const char* reason;
    };
    const Case cases[] = {
        {"api.example.org", "not a URL"},
        {"stun://host:0", "the port is not a number"},
        {"stun://host:70000", "the port is not a number"},
        {"stun://[2001:db8::1", "closing bracket"},
        {"https://user:pw@example.org/", "a login has no place"},
        {"gopher://example.org/", "the kind must be one of dns, http, https, interface, router or stun"},
        {"dns://resolver.example/", "no name to ask for"},
        {"dns:///myip.example", "no server named"},
        {"dns://r.example/myip.example?type=MX", "the type must be A, AAAA or TXT"},
        {"dns://r.example/myip.example?class=HS", "the class must be IN or CH"},
        {"stun://", "no server named"},
        {"router://?protocol=pcp", "the protocol must be natpmp or upnp"},
    };
    for (const Case& c : cases) {
        try {
            CheckedSourceUrl(c.url);
            ADD_FAILURE() << c.url << " was taken";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.url << ": " << e.what();
        }
    }
}

TEST(SourceOperator, IsTheRegistrableDomain) {
    struct Case {
        const char* url;
        const char* operatorName;
    };
    // Sources with the same operator share one vote, so stun.l.google.com and ns1.google.com must
    // give the same name. Under co.uk that name takes three labels, and an IP address stays whole.
    const Case cases[] = {
        {"stun://stun.l.google.com:19302", "google.com"},
        {"dns://ns1.google.com/o-o.myaddr.l.google.com?type=TXT", "google.com"},
        {"https://ipv4.icanhazip.com/", "icanhazip.com"},
        {"https://ip.example.co.uk/", "example.co.uk"},
        {"dns://1.1.1.1/whoami.cloudflare?type=TXT&class=CH", "1.1.1.1"},
        {"router://", "the router"},
        {"router://10.0.0.1", "the router"},
    };
    for (const Case& c : cases) EXPECT_EQ(SourceOperator(ParseSourceUrl(c.url)), c.operatorName) << c.url;
}

// An empty address makes a failed vote with the reason time-out; otherwise address and reported
// are the same, as for a usable answer.
SourceVote Vote(const std::string& source, const std::string& op, const std::string& address) {
    SourceVote v;
    v.source = source;
    v.operatorName = op;
    if (address.empty()) {
        v.answer.failure = "time-out";
    } else {
        v.answer.address = address;
        v.answer.reported = address;
    }
    return v;
}

TEST(Quorum, CountsOperatorsNotSources) {
    const std::string A = "198.51.100.1", B = "198.51.100.2";
    struct Case {
        const char* what;
        std::vector<SourceVote> votes;
        unsigned quorum;
        std::string address;
        std::vector<std::size_t> disagreeing;
    };
    // With two votes for B from g.com and one for A from c.com, each address has one operator,
    // short of 2: nothing wins and all three indexes are listed. One answer alone contradicts
    // nobody, so falling short of the quorum then lists none. In a tie even a quorum of one is not
    // enough.
    const Case cases[] = {
        {"all agree", {Vote("a", "a.com", A), Vote("b", "b.com", A), Vote("c", "c.com", A)}, 2, A, {}},
        {"one disagrees", {Vote("a", "a.com", A), Vote("b", "b.com", B), Vote("c", "c.com", A)}, 2, A, {1}},
        {"one down", {Vote("a", "a.com", A), Vote("b", "b.com", ""), Vote("c", "c.com", A)}, 2, A, {}},
        {"all down", {Vote("a", "a.com", ""), Vote("b", "b.com", "")}, 2, "", {}},
        {"two of one operator are one vote", {Vote("a", "g.com", B), Vote("b", "g.com", B), Vote("c", "c.com", A)}, 2, "",
         {0, 1, 2}},
        {"a tie has no winner", {Vote("a", "a.com", A), Vote("b", "b.com", B)}, 1, "", {0, 1}},
        {"short of the quorum", {Vote("a", "a.com", A), Vote("b", "b.com", "")}, 2, "", {}},
        {"a quorum of one", {Vote("a", "a.com", A)}, 1, A, {}},
        {"zero counts as one", {Vote("a", "a.com", A)}, 0, A, {}},
        {"majority with a stray", {Vote("a", "a.com", A), Vote("b", "b.com", A), Vote("c", "c.com", B),
                                   Vote("d", "d.com", A)}, 3, A, {2}},
    };
    for (const Case& c : cases) {
        const QuorumDecision d = DecideQuorum(c.votes, c.quorum);
        EXPECT_EQ(d.address, c.address) << c.what;
        EXPECT_EQ(d.disagreeing, c.disagreeing) << c.what;
        // There is a failure text exactly when there is no address.
        EXPECT_EQ(d.failure.empty(), !c.address.empty()) << c.what << ": " << d.failure;
    }
}

TEST(Quorum, AFailureNamesEverySourceAndItsAnswer) {
    const QuorumDecision d = DecideQuorum({Vote("https://a.com", "a.com", "198.51.100.1"), Vote("stun://b.com", "b.com", "")}, 2);
    EXPECT_EQ(d.failure, "no quorum: 198.51.100.1 has 1 of the 2 independent sources needed; https://a.com: "
                         "198.51.100.1; stun://b.com: time-out");
}

TEST(Quorum, ASourceWithoutAnAnswerOfTheFamilyIsNotAskedNorWarnedAbout) {
    // Nothing here reaches the network: neither source is asked.
    const auto v6 = AskSources({"router://", "dns://ns.example/myip.example?type=A"}, AddressFamily::IPv6, {});
    EXPECT_TRUE(v6.empty());
    // A source that cannot give the family gets no vote, but a URL of unknown kind does, with the
    // failure in it, so a mistyped one is not silently dropped.
    const auto v4 = AskSources({"interface://", "gopher://x.example/"}, AddressFamily::IPv4, {});
    ASSERT_EQ(v4.size(), 1u);
    EXPECT_NE(v4[0].answer.failure.find("the kind must be one of"), std::string::npos);
}

TEST(Reachability, Verdicts) {
    const std::vector<std::string> local{"127.0.0.1", "192.168.1.20"};
    struct Case {
        const char* what;
        RouterView router;
        std::vector<std::string> local;
        std::string publicAddress;
        Reachability verdict;
    };
    const Case cases[] = {
        {"the machine holds the address", {}, {"127.0.0.1", "198.51.100.7"}, "198.51.100.7", Reachability::Direct},
        {"no router answered", {}, local, "198.51.100.7", Reachability::Unknown},
        {"one router with the address", {true, "198.51.100.7"}, local, "198.51.100.7", Reachability::Nat},
        {"router public, no quorum yet", {true, "198.51.100.7"}, local, "", Reachability::Nat},
        {"router behind another router", {true, "192.168.0.2"}, local, "198.51.100.7", Reachability::DoubleNat},
        {"router says it has no public address", {true, ""}, local, "198.51.100.7", Reachability::DoubleNat},
        {"router in shared space", {true, "100.72.1.9"}, local, "198.51.100.7", Reachability::Cgnat},
        {"router public but not the public address", {true, "198.51.100.9"}, local, "198.51.100.7",
         Reachability::Cgnat},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReachabilityWord(JudgeReachability(c.router, c.local, c.publicAddress)), ReachabilityWord(c.verdict))
            << c.what;
    }
    // Word to verdict and back: the two mappings have to agree.
    for (const char* word : {"direct", "nat", "double-nat", "cgnat", "unknown"})
        EXPECT_EQ(ReachabilityWord(*ReachabilityFromWord(word)), word);
    EXPECT_EQ(ReachabilityText(Reachability::Nat), "Reachable from outside: yes, through your router");
    EXPECT_NE(ReachabilityText(Reachability::Cgnat).find("(CGNAT); a DNS name and port forwarding cannot reach"),
              std::string::npos);
}

}  // namespace
}  // namespace corvane
