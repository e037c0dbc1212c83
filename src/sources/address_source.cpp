/*
 * Turns a source URL into a checked source, and a source's raw reply into an accepted address. The
 * URL scheme picks the kind from the registry, and the kind does its own validating and asking
 * through function pointers; what holds for all kinds is decided here. AskSource reports trouble
 * as a failure text in its answer, while CheckedSourceUrl lets exceptions go to the caller.
 */
#include "sources/address_source.h"

#include <arpa/inet.h>
#include <libpsl.h>

#include <exception>
#include <stdexcept>

#include "core/address_scope.h"

namespace corvane {

namespace {

bool IsAddressLiteral(const std::string& host) {
    unsigned char buffer[16];
    return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace

std::string SourceOperator(const SourceUrl& url) {
    if (url.scheme == "router") return "the router";
    if (url.scheme == "interface") return "this machine";
    if (url.host.empty() || IsAddressLiteral(url.host)) return url.host;
    // Debian's libpsl carries the public suffix list; "stun.example.co.uk" is "example.co.uk".
    const char* domain = psl_registrable_domain(psl_builtin(), url.host.c_str());
    // A host with no registrable domain, such as one that is itself a public suffix, gives null
    // and counts as its own operator.
    return domain ? std::string(domain) : url.host;
}

SourceUrl CheckedSourceUrl(std::string_view text) {
    SourceUrl url = ParseSourceUrl(text);
    const AddressSource* kind = AddressSources::Find(url.scheme);
    if (!kind) {
        throw std::invalid_argument("address source \"" + SourceForLog(url) + "\": the kind must be one of " +
                                    AddressSources::NameList());
    }
    kind->validate(url);
    return url;
}

std::string SourceForLog(const SourceUrl& url) {
    // Brackets keep an IPv6 host's colons apart from the port's: 2001:db8::1 with port 53 gives
    // "[2001:db8::1]:53".
    std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
    if (url.port) host += ":" + std::to_string(*url.port);
    return url.scheme + "://" + host;
}

SourceAnswer AskSource(const SourceUrl& url, AddressFamily family, const SourceEnvironment& environment) {
    SourceAnswer answer;
    const AddressSource* kind = AddressSources::Find(url.scheme);
    if (!kind) {
        answer.failure = "no such kind of source";
        return answer;
    }
    SourceResult result;
    try {
        result = kind->ask(url, family, environment);
    } catch (const std::exception& e) {
        result.failure = e.what();
    }
    // Copied before the early returns, so that it also reaches the caller when there is no
    // address.
    answer.noPublicAddress = result.noPublicAddress;
    if (result.address.empty()) {
        answer.failure = result.failure.empty() ? std::string("no answer") : result.failure;
        return answer;
    }
    const std::optional<std::string> address = StrictAddress(result.address, family);
    if (!address) {
        answer.failure = "the answer is not an " + std::string(FamilyName(family)) + " address: \"" +
                         PrintableReply(result.address) + "\"";
        return answer;
    }
    answer.reported = *address;
    if (const auto reason = NotPublicReason(*address)) {
        answer.failure = "the answer " + *address + " is not a public address: " + *reason;
        return answer;
    }
    answer.address = *address;
    return answer;
}

}  // namespace corvane
