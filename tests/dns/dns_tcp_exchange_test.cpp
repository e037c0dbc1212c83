// One DNS exchange over TCP keeps to its deadline and ends on a stop, also against a server
// that trickles its answer; the rfc2136 client reports either as a passing fault.
#include "dns/dns_tcp_exchange.h"

#include <gtest/gtest.h>

#include <future>
#include <stop_token>

#include "dns/dns_client.h"
#include "providers/dns_provider.h"
#include "support/test_support.h"
#include "support/trickling_server.h"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kGenerous = 60s;

dns::Entry Rfc2136Entry(std::uint16_t port) {
    dns::Entry entry;
    entry.name = "home";
    entry.protocol = "rfc2136";
    entry.hostname = "home.example.test";
    entry.zone = "example.test";
    entry.server = "127.0.0.1:" + std::to_string(port);
    entry.keyName = "ddns-key";
    entry.keySecret = "c2VjcmV0c2VjcmV0c2VjcmV0c2VjcmV0";
    return entry;
}

TEST(DnsTcpExchangeTest, ATricklingAnswerEndsAtTheDeadline) {
    TricklingDnsServer server;
    const ExchangeDeadline deadline({}, 1500ms);
    const dns::TcpExchange got = dns::ExchangeOverTcp("127.0.0.1", server.Port(), "query", deadline);
    EXPECT_EQ(got.code, "timeout");
    EXPECT_NE(got.detail.find("while reading the answer"), std::string::npos) << got.detail;
    EXPECT_TRUE(got.reply.empty());
}

TEST(DnsTcpExchangeTest, TransportFailuresAreNamed) {
    std::uint16_t closedPort = 0;
    {
        const UniqueFd gone = ListenOnLoopback(closedPort);
    }
    const ExchangeDeadline deadline;
    EXPECT_EQ(dns::ExchangeOverTcp("127.0.0.1", closedPort, "q", deadline).code, "connection refused");
    EXPECT_EQ(dns::ExchangeOverTcp("ns1.example.test", 53, "q", deadline).code, "unreachable");
    EXPECT_EQ(dns::ExchangeOverTcp("127.0.0.1", 53, std::string(70'000, 'q'), deadline).code, "no reply");
}

// The service's stop reaches an update in flight at once: the answer says why.
TEST(DnsTcpExchangeTest, AStopEndsTheRfc2136ClientsExchangeInFlight) {
    TricklingDnsServer server;
    std::stop_source stopping;
    dns::HttpLimits limits;
    limits.stop = stopping.get_token();
    auto client = dns::MakeRecordClient(Rfc2136Entry(server.Port()), limits);
    auto update = std::async(std::launch::async, [&] { return client->Update({"203.0.113.5", ""}); });
    ASSERT_TRUE(WaitUntil([&] { return server.Trickling(); }, kGenerous));
    stopping.request_stop();
    ASSERT_EQ(update.wait_for(kGenerous), std::future_status::ready);
    const dns::Answer answer = update.get();
    EXPECT_EQ(answer.kind, dns::AnswerKind::PassingFault);
    EXPECT_EQ(answer.code, "no reply");
    EXPECT_NE(answer.meaning.find("the service is stopping"), std::string::npos) << answer.meaning;
    // Stopped from the start: nothing is sent at all.
    const int before = server.Connections();
    EXPECT_EQ(client->Read(dns::RecordType::A).answer.code, "no reply");
    EXPECT_EQ(server.Connections(), before);
}

}  // namespace
}  // namespace corvane::test
