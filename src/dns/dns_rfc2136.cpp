// Dynamic updates (RFC 2136) signed with TSIG, over TCP: ldns builds, signs and reads the
// messages, the exchange runs on a socket of our own.
#include <netdb.h>

#include <memory>

#include "core/text_rules.h"
#include "dns/dns_client.h"
#include "dns/dns_tcp_exchange.h"
#include "providers/dns_provider.h"

// Last: ldns's headers define macros that upset the standard library's.
#include <ldns/ldns.h>

namespace corvane::dns {

namespace {

struct PacketFree {
    void operator()(ldns_pkt* p) const { ldns_pkt_free(p); }
};
struct RrListFree {
    void operator()(ldns_rr_list* l) const { ldns_rr_list_deep_free(l); }
};
using Packet = std::unique_ptr<ldns_pkt, PacketFree>;
using RrList = std::unique_ptr<ldns_rr_list, RrListFree>;

// Signed into the update together with the time, so host and server clocks have to agree to within
// these five minutes.
constexpr std::uint16_t kTsigFudge = 300;  // seconds of clock difference the server may allow

struct ServerAddress {
    std::string host;
    std::uint16_t port = 53;
};

// "host", "host:port", "[v6]:port" or a bare IPv6 address.
ServerAddress ParseServer(const std::string& server) {
    // "[2001:db8::1]:5353" gives the host 2001:db8::1 and port 5353; a bare "2001:db8::1" has more
    // than one colon, so it stays whole and keeps port 53. std::stoul throws when no number
    // follows the colon, which FindServer catches.
    ServerAddress out;
    out.host = server;
    if (server.starts_with('[')) {
        const auto close = server.find(']');
        out.host = server.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        if (close != std::string::npos && close + 1 < server.size() && server[close + 1] == ':') {
            out.port = static_cast<std::uint16_t>(std::stoul(server.substr(close + 2)));
        }
    } else if (server.find(':') == server.rfind(':') && server.find(':') != std::string::npos) {
        out.host = server.substr(0, server.find(':'));
        out.port = static_cast<std::uint16_t>(std::stoul(server.substr(server.find(':') + 1)));
    }
    return out;
}

// The code picks the classification; the detail only extends the meaning, in brackets, so its
// wording does not change how the updater reacts.
Answer Failure(std::string code, std::string detail) {
    Answer answer = ClassifyAnswer(code);
    if (!detail.empty()) answer.meaning += " (" + detail + ")";
    return answer;
}

// Turns the number into the word that ClassifyAnswer is given; a number that ldns has no name for
// still gives a distinct text, such as "RCODE 12".
std::string RcodeName(ldns_pkt_rcode rcode) {
    const ldns_lookup_table* entry = ldns_lookup_by_id(ldns_rcodes, static_cast<int>(rcode));
    return entry != nullptr ? entry->name : "RCODE " + std::to_string(static_cast<int>(rcode));
}

// Where the server is: a numeric address and a port; a problem text when it cannot be found.
struct Endpoint {
    std::string address;
    std::uint16_t port = 53;
    std::string problem;
};

// Holds no connection between calls: Read and Update each build a packet and hand it to Send,
// which looks up the server and runs a new TCP exchange. Send answers for the transport and the
// signature, while its caller judges the server's RCODE.
class Rfc2136Client final : public RecordClient {
public:
    Rfc2136Client(const Entry& entry, std::stop_token stop) : entry_(entry), stop_(std::move(stop)) {}

    bool CanRead() const override { return true; }

    RecordRead Read(RecordType type) override {
        RecordRead read;
        ldns_rdf* name = ldns_dname_new_frm_str(AbsoluteName(entry_.hostname).c_str());
        if (name == nullptr) {
            read.answer = Failure("no reply", "the hostname is not a DNS name");
            return read;
        }
        const ldns_rr_type wanted = type == RecordType::A ? LDNS_RR_TYPE_A : LDNS_RR_TYPE_AAAA;
        // The packet owns the name from here on.
        Packet query(ldns_pkt_query_new(name, wanted, LDNS_RR_CLASS_IN, 0));
        if (!query) {
            read.answer = Failure("no reply", "out of memory");
            return read;
        }
        Packet reply;
        read.answer = Send(query.get(), false, reply);
        // Send fills reply only when it succeeded, so an empty one means that read.answer already
        // holds the failure.
        if (!reply) return read;
        const ldns_pkt_rcode rcode = ldns_pkt_get_rcode(reply.get());
        // NXDOMAIN counts as a good answer with no addresses: the name does not exist yet, and the
        // updater then finds a difference and sends the update that creates it.
        if (rcode != LDNS_RCODE_NOERROR && rcode != LDNS_RCODE_NXDOMAIN) {
            read.answer = Failure(RcodeName(rcode), "");
            return read;
        }
        read.answer = ClassifyAnswer("NOERROR");
        const ldns_rr_list* answers = ldns_pkt_answer(reply.get());
        for (size_t i = 0; answers != nullptr && i < ldns_rr_list_rr_count(answers); ++i) {
            const ldns_rr* rr = ldns_rr_list_rr(answers, i);
            // The answer section can hold other types too, such as a CNAME in front of the
            // address; only records of the wanted type with data are read.
            if (ldns_rr_get_type(rr) != wanted || ldns_rr_rd_count(rr) < 1) continue;
            char* text = ldns_rdf2str(ldns_rr_rdf(rr, 0));
            if (text != nullptr) read.addresses.emplace_back(text);
            free(text);
        }
        return read;
    }

    // Puts the changes for both families into one message, so the server applies both or neither.
    // An empty address leaves that family's records alone.
    Answer Update(const WantedAddresses& wanted) override {
        const std::string owner = AbsoluteName(entry_.hostname);
        RrList updates(ldns_rr_list_new());
        for (const auto& [type, address] : {std::pair{LDNS_RR_TYPE_A, wanted.ipv4}, std::pair{LDNS_RR_TYPE_AAAA, wanted.ipv6}}) {
            if (address.empty()) continue;
            // Deleting the RRset first makes the add a replacement, in one atomic change.
            ldns_rr* remove = ldns_rr_new();
            ldns_rr_set_owner(remove, ldns_dname_new_frm_str(owner.c_str()));
            ldns_rr_set_type(remove, type);
            // Class ANY with TTL 0 and no data is RFC 2136's form for deleting the whole RRset of
            // this type at the name; records of other types stay.
            ldns_rr_set_class(remove, LDNS_RR_CLASS_ANY);
            ldns_rr_set_ttl(remove, 0);
            ldns_rr_list_push_rr(updates.get(), remove);
            ldns_rr* add = nullptr;
            const std::string text = owner + " " + std::to_string(entry_.ttl) + " IN " +
                                     (type == LDNS_RR_TYPE_A ? "A " : "AAAA ") + address;
            if (ldns_rr_new_frm_str(&add, text.c_str(), 0, nullptr, nullptr) != LDNS_STATUS_OK) {
                return Failure("FORMERR", "the address " + address + " is not valid");
            }
            ldns_rr_list_push_rr(updates.get(), add);
        }
        ldns_rdf* zone = ldns_dname_new_frm_str(AbsoluteName(entry_.zone).c_str());
        if (zone == nullptr) return Failure("NOTZONE", "the zone is not a DNS name");
        Packet update(ldns_update_pkt_new(zone, LDNS_RR_CLASS_IN, nullptr, updates.get(), nullptr));
        if (!update) return Failure("no reply", "out of memory");
        Packet reply;
        const Answer sent = Send(update.get(), true, reply);
        if (!reply) return sent;
        return ClassifyAnswer(RcodeName(ldns_pkt_get_rcode(reply.get())));
    }

private:
    Endpoint FindServer() const {
        Endpoint endpoint;
        ServerAddress server;
        try {
            server = ParseServer(entry_.server);
        } catch (const std::exception&) {
            endpoint.problem = "the server's port is not a number";
            return endpoint;
        }
        // The family is left open, so IPv4 and IPv6 servers both work; SOCK_STREAM keeps
        // getaddrinfo from listing each address once per socket type. Only the first address found
        // is used.
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(server.host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
            endpoint.problem = "the server " + server.host + " cannot be found";
            return endpoint;
        }
        char text[NI_MAXHOST] = {};
        getnameinfo(found->ai_addr, found->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST);
        freeaddrinfo(found);
        endpoint.address = text;
        endpoint.port = server.port;
        return endpoint;
    }

    // Sends the packet (signed with the entry's key when asked) and fills reply with the
    // server's answer; the failure when none came or it could not be trusted.
    Answer Send(ldns_pkt* packet, bool signing, Packet& reply) const {
        const Endpoint server = FindServer();
        if (!server.problem.empty()) return Failure("unreachable", server.problem);
        // The ID has to be set before signing, because the signature covers the message header;
        // the reply is matched against it below.
        ldns_pkt_set_random_id(packet);
        const std::string keyName = AbsoluteName(entry_.keyName);
        if (signing) {
            const std::string algorithm = AsciiLowerCase(entry_.keyAlgorithm) + ".";
            if (ldns_pkt_tsig_sign(packet, keyName.c_str(), entry_.keySecret.c_str(), kTsigFudge, algorithm.c_str(),
                                   nullptr) != LDNS_STATUS_OK) {
                return Failure("BADKEY", "the key could not sign the update: is its secret base64?");
            }
        }
        std::uint8_t* wire = nullptr;
        std::size_t wireSize = 0;
        if (ldns_pkt2wire(&wire, packet, &wireSize) != LDNS_STATUS_OK || wire == nullptr) {
            return Failure("no reply", "out of memory");
        }
        const std::string message(reinterpret_cast<const char*>(wire), wireSize);
        free(wire);
        const ExchangeDeadline deadline(stop_);
        const TcpExchange exchange = ExchangeOverTcp(server.address, server.port, message, deadline);
        if (!exchange.code.empty()) return Failure(exchange.code, exchange.detail);
        ldns_pkt* raw = nullptr;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(exchange.reply.data());
        if (ldns_wire2pkt(&raw, bytes, exchange.reply.size()) != LDNS_STATUS_OK || raw == nullptr) {
            return Failure("no reply", "the answer is not a DNS message");
        }
        Packet answer(raw);
        if (ldns_pkt_id(answer.get()) != ldns_pkt_id(packet)) {
            return Failure("no reply", "the answer is for another message");
        }
        if (signing) {
            // The MAC is the fourth field of a TSIG record. The server's signature also covers the
            // MAC of the request, so a validly signed reply to another request does not pass.
            const ldns_rr* tsig = ldns_pkt_tsig(packet);
            const ldns_rdf* mac = tsig != nullptr ? ldns_rr_rdf(tsig, 3) : nullptr;
            // Checked over the bytes as received, since packing the parsed message again could
            // give other bytes.
            if (!ldns_pkt_tsig_verify(answer.get(), bytes, exchange.reply.size(), keyName.c_str(),
                                      entry_.keySecret.c_str(), mac)) {
                return Failure("BADSIG", ldns_get_errorstr_by_id(LDNS_STATUS_CRYPTO_TSIG_BOGUS));
            }
        }
        // The caller's packet is filled only here, after the checks above. NOERROR stands for the
        // exchange and says nothing of the RCODE inside the reply.
        reply = std::move(answer);
        return ClassifyAnswer("NOERROR");
    }

    // A copy, secrets included: the updater keeps the client across checks, while the entry it was
    // made from is gone after the run.
    Entry entry_;
    std::stop_token stop_;
};

std::unique_ptr<RecordClient> MakeRfc2136Client(const Entry& entry, const HttpLimits& limits) {
    return std::make_unique<Rfc2136Client>(entry, limits.stop);
}

// The one client that needs ldns registers apart from its provider, so the form's users link none.
const DnsClientMaker kRfc2136Client{"rfc2136", &MakeRfc2136Client};
// The constructor of this static object does the registering, so the object file has to be linked
// in even though nothing outside can refer to it: its names are local to this file. It stands
// below kRfc2136Client because statics in one file are initialised in order.
const DnsClientMakers::Registration kRfc2136ClientRegistered{kRfc2136Client};

}  // namespace

}  // namespace corvane::dns
