#pragma once
// An address source: one way of learning the address the Internet sees (a page, a DNS
// question, STUN, the router). Each kind is a plug-in in a file of its own, registered under its
// URL scheme; the hive value PublicIPSources lists the sources as URLs.
#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/address_reply.h"
#include "core/plugin_registry.h"
#include "sources/source_url.h"

namespace corvane {

// A page's reply as the service's HTTP client gives it.
struct PageReply {
    bool ok = false;
    std::string body;
    std::string failure;  // when not ok
};

// What a source may use besides its URL. The service fills it; tests give their own.
struct SourceEnvironment {
    // One GET of a lookup page over the family's network, as the service's own lookup makes it.
    std::function<PageReply(const std::string& url, AddressFamily family)> fetchPage;
    // How long one source may take in all.
    std::chrono::milliseconds timeout{5000};
    std::stop_token stop;
};

// One source's answer: the address it reports, or why it has none. `reported` keeps what a
// source said even when it was refused (a router's private external address tells the
// reachability verdict that there is a second router).
struct SourceAnswer {
    std::string address;   // accepted: one public unicast address of the family
    std::string reported;  // what the source said, accepted or not
    std::string failure;   // why there is no address
    bool noPublicAddress = false;  // the source answered that it has none to tell (a router)
    bool Ok() const { return !address.empty(); }
};

// What a source's own exchange found, before the common checks.
struct SourceResult {
    std::string address;  // the address as the source reported it
    std::string failure;  // set when there is none
    bool noPublicAddress = false;
};

struct AddressSource {
    std::string_view name;     // the URL scheme
    std::string_view summary;  // one line for help texts
    // Whether the URL can be asked for this family (a DNS question for A records answers no
    // IPv6 address, the router has no IPv6 address to tell).
    bool (*serves)(const SourceUrl& url, AddressFamily family);
    // Refuses a URL that can never work, with the reason (std::invalid_argument).
    void (*validate)(const SourceUrl& url);
    SourceResult (*ask)(const SourceUrl& url, AddressFamily family, const SourceEnvironment& environment);
};

using AddressSources = PluginRegistry<AddressSource>;

// The operator of a source, one vote in a quorum: "the router", or the registrable domain of
// its host (stun.l.google.com and ns1.google.com are both "google.com"); an address literal is
// its own operator.
std::string SourceOperator(const SourceUrl& url);

// Parses and checks a source URL against its kind; throws std::invalid_argument with the reason.
SourceUrl CheckedSourceUrl(std::string_view text);

// Asks one source and checks its answer: one address of the family, and a public one (never a
// private, shared, loopback or other special-purpose address, whoever reports it). Never throws.
SourceAnswer AskSource(const SourceUrl& url, AddressFamily family, const SourceEnvironment& environment);

// A source as logs and status show it: scheme and host (and port) only.
std::string SourceForLog(const SourceUrl& url);

}  // namespace corvane
