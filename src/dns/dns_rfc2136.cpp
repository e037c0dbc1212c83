// Dynamic updates (RFC 2136) signed with TSIG, over TCP, through ldns.
#include <netdb.h>

#include <memory>

#include "core/text_rules.h"
#include "dns/dns_client.h"
#include "providers/dns_provider.h"

// Last: ldns's headers define macros that upset the standard library's.
#include <ldns/ldns.h>

namespace corvane::dns {

namespace {

struct ResolverFree {
    void operator()(ldns_resolver* r) const { ldns_resolver_deep_free(r); }
};
struct PacketFree {
    void operator()(ldns_pkt* p) const { ldns_pkt_free(p); }
};
struct RdfFree {
    void operator()(ldns_rdf* r) const { ldns_rdf_deep_free(r); }
};
struct RrListFree {
    void operator()(ldns_rr_list* l) const { ldns_rr_list_deep_free(l); }
};
using Resolver = std::unique_ptr<ldns_resolver, ResolverFree>;
using Packet = std::unique_ptr<ldns_pkt, PacketFree>;
using Rdf = std::unique_ptr<ldns_rdf, RdfFree>;
using RrList = std::unique_ptr<ldns_rr_list, RrListFree>;

constexpr int kTimeoutSeconds = 10;

struct ServerAddress {
    std::string host;
    std::uint16_t port = 53;
};

// "host", "host:port", "[v6]:port" or a bare IPv6 address.
ServerAddress ParseServer(const std::string& server) {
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

Answer Failure(std::string code, std::string detail) {
    Answer answer = ClassifyAnswer(code);
    if (!detail.empty()) answer.meaning += " (" + detail + ")";
    return answer;
}

std::string RcodeName(ldns_pkt_rcode rcode) {
    const ldns_lookup_table* entry = ldns_lookup_by_id(ldns_rcodes, static_cast<int>(rcode));
    return entry != nullptr ? entry->name : "RCODE " + std::to_string(static_cast<int>(rcode));
}

std::string StatusCode(ldns_status status) {
    switch (status) {
    case LDNS_STATUS_CRYPTO_TSIG_BOGUS: return "BADSIG";
    case LDNS_STATUS_NETWORK_ERR:
    case LDNS_STATUS_SOCKET_ERROR: return "unreachable";
    default: return "no reply";
    }
}

class Rfc2136Client final : public RecordClient {
public:
    explicit Rfc2136Client(const Entry& entry) : entry_(entry) {}

    bool CanRead() const override { return true; }

    RecordRead Read(RecordType type) override {
        RecordRead read;
        std::string problem;
        Resolver resolver = MakeResolver(false, problem);
        if (!resolver) {
            read.answer = Failure("unreachable", problem);
            return read;
        }
        Rdf name(ldns_dname_new_frm_str(AbsoluteName(entry_.hostname).c_str()));
        if (!name) {
            read.answer = Failure("no reply", "the hostname is not a DNS name");
            return read;
        }
        ldns_pkt* raw = nullptr;
        const ldns_status status = ldns_resolver_query_status(
            &raw, resolver.get(), name.get(), type == RecordType::A ? LDNS_RR_TYPE_A : LDNS_RR_TYPE_AAAA,
            LDNS_RR_CLASS_IN, 0);
        Packet reply(raw);
        if (status != LDNS_STATUS_OK || !reply) {
            read.answer = Failure(StatusCode(status), ldns_get_errorstr_by_id(status));
            return read;
        }
        const ldns_pkt_rcode rcode = ldns_pkt_get_rcode(reply.get());
        if (rcode != LDNS_RCODE_NOERROR && rcode != LDNS_RCODE_NXDOMAIN) {
            read.answer = Failure(RcodeName(rcode), "");
            return read;
        }
        read.answer = ClassifyAnswer("NOERROR");
        const ldns_rr_list* answers = ldns_pkt_answer(reply.get());
        for (size_t i = 0; answers != nullptr && i < ldns_rr_list_rr_count(answers); ++i) {
            const ldns_rr* rr = ldns_rr_list_rr(answers, i);
            const ldns_rr_type wanted = type == RecordType::A ? LDNS_RR_TYPE_A : LDNS_RR_TYPE_AAAA;
            if (ldns_rr_get_type(rr) != wanted || ldns_rr_rd_count(rr) < 1) continue;
            char* text = ldns_rdf2str(ldns_rr_rdf(rr, 0));
            if (text != nullptr) read.addresses.emplace_back(text);
            free(text);
        }
        return read;
    }

    Answer Update(const WantedAddresses& wanted) override {
        std::string problem;
        Resolver resolver = MakeResolver(true, problem);
        if (!resolver) return Failure("unreachable", problem);
        const std::string owner = AbsoluteName(entry_.hostname);
        RrList updates(ldns_rr_list_new());
        for (const auto& [type, address] : {std::pair{LDNS_RR_TYPE_A, wanted.ipv4}, std::pair{LDNS_RR_TYPE_AAAA, wanted.ipv6}}) {
            if (address.empty()) continue;
            // Deleting the RRset first makes the add a replacement, in one atomic change.
            ldns_rr* remove = ldns_rr_new();
            ldns_rr_set_owner(remove, ldns_dname_new_frm_str(owner.c_str()));
            ldns_rr_set_type(remove, type);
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
        ldns_pkt_set_random_id(update.get());
        if (ldns_update_pkt_tsig_add(update.get(), resolver.get()) != LDNS_STATUS_OK) {
            return Failure("BADKEY", "the key could not sign the update: is its secret base64?");
        }
        ldns_pkt* raw = nullptr;
        const ldns_status status = ldns_resolver_send_pkt(&raw, resolver.get(), update.get());
        Packet reply(raw);
        if (status != LDNS_STATUS_OK || !reply) return Failure(StatusCode(status), ldns_get_errorstr_by_id(status));
        return ClassifyAnswer(RcodeName(ldns_pkt_get_rcode(reply.get())));
    }

private:
    Resolver MakeResolver(bool signing, std::string& problem) const {
        ServerAddress server;
        try {
            server = ParseServer(entry_.server);
        } catch (const std::exception&) {
            problem = "the server's port is not a number";
            return nullptr;
        }
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(server.host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
            problem = "the server " + server.host + " cannot be found";
            return nullptr;
        }
        char text[NI_MAXHOST] = {};
        getnameinfo(found->ai_addr, found->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST);
        const bool v6 = found->ai_family == AF_INET6;
        freeaddrinfo(found);
        Rdf address(ldns_rdf_new_frm_str(v6 ? LDNS_RDF_TYPE_AAAA : LDNS_RDF_TYPE_A, text));
        Resolver resolver(ldns_resolver_new());
        if (!address || !resolver) {
            problem = "out of memory";
            return nullptr;
        }
        ldns_resolver_push_nameserver(resolver.get(), address.get());
        ldns_resolver_set_port(resolver.get(), server.port);
        ldns_resolver_set_usevc(resolver.get(), true);
        ldns_resolver_set_recursive(resolver.get(), false);
        ldns_resolver_set_retry(resolver.get(), 1);
        ldns_resolver_set_timeout(resolver.get(), timeval{kTimeoutSeconds, 0});
        if (signing) {
            ldns_resolver_set_tsig_keyname(resolver.get(), AbsoluteName(entry_.keyName).c_str());
            ldns_resolver_set_tsig_algorithm(resolver.get(), (AsciiLowerCase(entry_.keyAlgorithm) + ".").c_str());
            ldns_resolver_set_tsig_keydata(resolver.get(), entry_.keySecret.c_str());
        }
        return resolver;
    }

    Entry entry_;
};

std::unique_ptr<RecordClient> MakeRfc2136Client(const Entry& entry, const HttpLimits&) {
    return std::make_unique<Rfc2136Client>(entry);
}

// The one client that needs ldns registers apart from its provider, so the form's users link none.
const DnsClientMaker kRfc2136Client{"rfc2136", &MakeRfc2136Client};
const DnsClientMakers::Registration kRfc2136ClientRegistered{kRfc2136Client};

}  // namespace

}  // namespace corvane::dns
