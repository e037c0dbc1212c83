// https:// and http:// pages that answer the caller's address as their body: asked through the
// service's own lookup (the environment's fetchPage), the reply read strictly as one address.
#include <stdexcept>

#include "sources/address_source.h"

namespace corvane {

namespace {

bool Serves(const SourceUrl&, AddressFamily) { return true; }

void Validate(const SourceUrl& url) {
    if (url.host.empty()) throw std::invalid_argument("address source " + url.scheme + ": no host named");
}

SourceResult Ask(const SourceUrl& url, AddressFamily family, const SourceEnvironment& environment) {
    if (!environment.fetchPage) return {.address = {}, .failure = "no HTTP client"};
    PageReply reply = environment.fetchPage(url.text, family);
    if (!reply.ok) return {.address = {}, .failure = reply.failure};
    if (reply.body.empty()) return {.address = {}, .failure = "empty reply"};
    return {.address = std::move(reply.body), .failure = {}};
}

const AddressSource kHttps{
    .name = "https",
    .summary = "a page whose whole reply is the caller's address, e.g. https://api.ipify.org/",
    .serves = &Serves,
    .validate = &Validate,
    .ask = &Ask,
};
// Plain http pages, for a lookup page on a trusted network.
const AddressSource kHttp{
    .name = "http",
    .summary = "as https, without encryption (a page on a trusted network)",
    .serves = &Serves,
    .validate = &Validate,
    .ask = &Ask,
};
const AddressSources::Registration kHttpsRegistration{kHttps};
const AddressSources::Registration kHttpRegistration{kHttp};

}  // namespace

}  // namespace corvane
