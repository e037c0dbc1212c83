// Each kind of source against a real server in the test's home network: Knot's whoami, coturn,
// miniupnpd as the router (and, for the answers miniupnpd will not give, a NAT-PMP responder of
// the test's own).
#include <gtest/gtest.h>

#include <future>

#include "sources/address_source.h"
#include "support/home_network.h"
#include "sources/quorum.h"
#include "core/reachability.h"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

class SourceServers : public HomeNetwork {
protected:
    SourceAnswer Ask(const std::string& url) { return AskSource(ParseSourceUrl(url), AddressFamily::IPv4, environment_); }

    // Asks until the answer is what a started server gives (it may still be starting).
    SourceAnswer AskUntil(const std::string& url, const std::function<bool(const SourceAnswer&)>& done) {
        SourceAnswer answer;
        WaitUntil([&] { return done(answer = Ask(url)); }, 20s);
        return answer;
    }

    static bool Answered(const SourceAnswer& a) { return a.Ok(); }

    SourceEnvironment environment_{.fetchPage = {}, .timeout = 3000ms, .stop = {}};
};

TEST_F(SourceServers, DnsWhoamiAnswersAndItsRefusals) {
    StartKnot();
    const SourceAnswer good = AskUntil("dns://203.0.113.1/myip.test?type=A", Answered);
    EXPECT_EQ(good.address, "203.0.113.7") << good.failure << "\n" << Log("knot.log.err");
    struct Case {
        const char* url;
        const char* failure;
    };
    const Case cases[] = {
        {"dns://10.9.0.1/myip.test?type=A", "the answer 10.9.0.2 is not a public address: private"},
        {"dns://203.0.113.1/other.myip.test?type=A", "the server answered NXDOMAIN"},
        {"dns://203.0.113.1/myip.example?type=A", "the server answered REFUSED"},
        {"dns://203.0.113.1/myip.test?type=TXT", "no answer record for the question"},
        {"dns://203.0.113.1:5399/myip.test", "no reply from 203.0.113.1"},
    };
    for (const Case& c : cases) {
        const SourceAnswer a = Ask(c.url);
        EXPECT_FALSE(a.Ok()) << c.url;
        EXPECT_NE(a.failure.find(c.failure), std::string::npos) << c.url << ": " << a.failure;
    }
}

// A reply that says it is truncated sends the question again over TCP. The test's server on
// 203.0.113.2 first answers over UDP with another id (to be ignored), then with TC set; it hands
// TCP connections on to Knot, which so sees (and answers) the server's own address.
TEST_F(SourceServers, DnsTruncatedReplyIsAskedAgainOverTcp) {
    StartKnot();
    AskUntil("dns://203.0.113.1/myip.test?type=A", Answered);
    IpIn("inet", {"addr", "add", "203.0.113.2/24", "dev", "inet-g"});
    WriteFile(dir_ / "truncating.py",
              "import socket,threading\n"
              "u=socket.socket(socket.AF_INET,socket.SOCK_DGRAM); u.bind(('203.0.113.2',53))\n"
              "t=socket.socket(); t.setsockopt(socket.SOL_SOCKET,socket.SO_REUSEADDR,1); t.bind(('203.0.113.2',53)); t.listen()\n"
              "def pipe(a,b):\n"
              "  while True:\n"
              "    d=a.recv(4096)\n"
              "    if not d: break\n"
              "    b.sendall(d)\n"
              "def serve():\n"
              "  while True:\n"
              "    c,_=t.accept(); k=socket.create_connection(('203.0.113.1',53),source_address=('203.0.113.2',0))\n"
              "    threading.Thread(target=pipe,args=(c,k),daemon=True).start()\n"
              "    threading.Thread(target=pipe,args=(k,c),daemon=True).start()\n"
              "threading.Thread(target=serve,daemon=True).start()\n"
              "print('ready',flush=True)\n"
              "while True:\n"
              "  q,a=u.recvfrom(512)\n"
              "  wrong=bytes([q[0]^0xff,q[1]])+bytes([0x81,0x80])+q[4:]\n"
              "  u.sendto(wrong,a)\n"
              "  u.sendto(q[:2]+bytes([0x83,0x80])+q[4:],a)\n");
    Start("inet", {Python(), (dir_ / "truncating.py").string()}, "truncating.log");
    ASSERT_TRUE(WaitUntil([&] { return Log("truncating.log").find("ready") != std::string::npos; }, 20s))
        << Log("truncating.log.err");
    const SourceAnswer a = Ask("dns://203.0.113.2/myip.test?type=A");
    EXPECT_EQ(a.address, "203.0.113.2") << a.failure << Log("truncating.log.err");
}

TEST_F(SourceServers, StunBindingThroughCoturn) {
    StartStun();
    const SourceAnswer good = AskUntil("stun://203.0.113.1:3478", Answered);
    EXPECT_EQ(good.address, "203.0.113.7") << good.failure << "\n" << Log("turn.log");
    // Nothing listens there: the port-unreachable answer ends the transaction.
    const SourceAnswer none = Ask("stun://203.0.113.1:3999");
    EXPECT_NE(none.failure.find("no response from 203.0.113.1"), std::string::npos) << none.failure;
}

// Requests lost on the way are sent again: the server's side drops the first ones (counted),
// then lets them through, and the transaction still ends with the answer.
TEST_F(SourceServers, StunRequestsAreRetransmitted) {
    StartStun();
    AskUntil("stun://203.0.113.1", Answered);
    WriteFile(dir_ / "drop.nft", "table ip lossy {\n  chain in { type filter hook input priority 0; policy accept; "
                                 "udp dport 3478 counter drop; }\n}\n");
    ASSERT_EQ(RunCommand({"ip", "netns", "exec", Namespace("inet"), "nft", "-f", (dir_ / "drop.nft").string()}), 0);
    auto answer = std::async(std::launch::async, [&] {
        SourceEnvironment longer = environment_;
        longer.timeout = 20000ms;
        return AskSource(ParseSourceUrl("stun://203.0.113.1"), AddressFamily::IPv4, longer);
    });
    const auto dropped = [&] {
        std::string out;
        RunCommand({"ip", "netns", "exec", Namespace("inet"), "nft", "list", "table", "ip", "lossy"}, &out);
        return out.find("packets 2 ") != std::string::npos || out.find("packets 3 ") != std::string::npos;
    };
    ASSERT_TRUE(WaitUntil(dropped, 20s));
    ASSERT_EQ(RunCommand({"ip", "netns", "exec", Namespace("inet"), "nft", "delete", "table", "ip", "lossy"}), 0);
    const SourceAnswer a = answer.get();
    EXPECT_EQ(a.address, "203.0.113.7") << a.failure;
}

TEST_F(SourceServers, RouterTellsItsExternalAddressByBothProtocols) {
    StartRouter("11.22.33.44");
    for (const char* url : {"router://", "router://?protocol=natpmp", "router://?protocol=upnp", "router://10.200.0.1"}) {
        const SourceAnswer a = AskUntil(url, Answered);
        EXPECT_EQ(a.address, "11.22.33.44") << url << ": " << a.failure << "\n" << Log("miniupnpd.log.err");
    }
}

TEST_F(SourceServers, RouterWithoutAPublicAddressSaysSo) {
    // 203.0.113.77 on the outside interface is reserved: miniupnpd reports no address at all.
    StartRouter("");
    for (const char* url : {"router://?protocol=natpmp", "router://?protocol=upnp"}) {
        const SourceAnswer a = AskUntil(url, [](const SourceAnswer& s) { return s.noPublicAddress; });
        EXPECT_TRUE(a.noPublicAddress) << url << ": " << a.failure;
        EXPECT_FALSE(a.Ok()) << url;
        EXPECT_NE(a.failure.find("the router has no public address"), std::string::npos) << a.failure;
        EXPECT_EQ(ReachabilityWord(JudgeReachability({.answered = true, .externalAddress = a.reported}, {}, "198.51.100.7")),
                  "double-nat");
    }
}

TEST_F(SourceServers, RouterInSharedOrPrivateSpaceIsRefusedAndJudged) {
    struct Case {
        const char* external;
        const char* reason;
        const char* verdict;
    };
    const Case cases[] = {
        {"100.64.3.4", "shared address space", "cgnat"},
        {"192.168.1.2", "private", "double-nat"},
    };
    for (const Case& c : cases) {
        daemons_.clear();
        StartNatPmpResponder(c.external);
        const SourceAnswer a = AskUntil("router://?protocol=natpmp", [](const SourceAnswer& s) { return !s.reported.empty(); });
        EXPECT_FALSE(a.Ok()) << c.external;
        EXPECT_EQ(a.reported, c.external);
        EXPECT_NE(a.failure.find(c.reason), std::string::npos) << a.failure;
        EXPECT_EQ(ReachabilityWord(JudgeReachability({.answered = true, .externalAddress = a.reported},
                                                     MachineAddresses(), "198.51.100.7")),
                  c.verdict);
    }
}

TEST_F(SourceServers, QuorumOverRealSources) {
    StartKnot();
    StartStun();
    AskUntil("dns://203.0.113.1/myip.test?type=A", Answered);
    AskUntil("stun://203.0.113.1", Answered);
    std::vector<std::string> warnings;
    QuorumLookup lookup(AddressFamily::IPv4, [&](const std::string& w) { warnings.push_back(w); });
    // DNS and STUN of one server are one operator: no quorum of two, whatever they say.
    const QuorumOutcome one = lookup.Lookup({"dns://203.0.113.1/myip.test?type=A", "stun://203.0.113.1"}, 2, environment_);
    EXPECT_EQ(one.decision.address, "");
    EXPECT_NE(one.decision.failure.find("no quorum: 203.0.113.7 has 1 of the 2"), std::string::npos)
        << one.decision.failure;

    // The router agreeing is the second operator. (miniupnpd will not announce a documentation
    // address as its own, so the test's responder plays the router.)
    StartNatPmpResponder("203.0.113.7");
    AskUntil("router://", Answered);
    const QuorumOutcome agreed = lookup.Lookup(
        {"dns://203.0.113.1/myip.test?type=A", "stun://203.0.113.1", "router://", "dns://10.9.0.1/myip.test",
         "stun://203.0.113.1:3999"},
        2, environment_);
    EXPECT_EQ(agreed.decision.address, "203.0.113.7") << agreed.decision.failure;
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "Public IPv4 address source dns://10.9.0.1 gave no usable answer: the answer 10.9.0.2 is "
                           "not a public address: private (RFC 1918)");
    EXPECT_NE(warnings[1].find("stun://203.0.113.1:3999 gave no usable answer"), std::string::npos) << warnings[1];
    // Within the hour the same sources say nothing more.
    lookup.Lookup({"dns://10.9.0.1/myip.test", "stun://203.0.113.1:3999"}, 2, environment_);
    EXPECT_EQ(warnings.size(), 2u);
}

}  // namespace
}  // namespace corvane::test
