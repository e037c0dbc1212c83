#include "dns/dns_entry_settings.h"

#include "core/secret_memory.h"
#include "core/text_rules.h"

namespace corvane::dns {

Entry::~Entry() {
    WipeSecret(password);
    WipeSecret(token);
    WipeSecret(keySecret);
}

std::string Entry::Fingerprint() const {
    std::string text;
    for (const std::string* part : {&hostname, &server, &zone, &username, &password, &token, &keyName,
                                    &keyAlgorithm, &keySecret}) {
        text += std::to_string(part->size()) + ":" + *part + ";";
    }
    text += protocol + ";" + std::to_string(ttl) + (ipv4 ? "4" : "-") + (ipv6 ? "6" : "-") + (enabled ? "e" : "-");
    return text;
}

std::string DefaultZone(std::string_view hostname) {
    const auto dot = hostname.find('.');
    return dot == std::string_view::npos ? std::string() : std::string(hostname.substr(dot + 1));
}

std::string RelativeName(std::string_view hostname, std::string_view zone) {
    while (hostname.ends_with('.')) hostname.remove_suffix(1);
    while (zone.ends_with('.')) zone.remove_suffix(1);
    if (zone.empty() || hostname.size() <= zone.size() + 1) return {};
    const std::string_view tail = hostname.substr(hostname.size() - zone.size());
    if (hostname[hostname.size() - zone.size() - 1] != '.' || !EqualsIgnoringCase(tail, zone)) return {};
    return std::string(hostname.substr(0, hostname.size() - zone.size() - 1));
}

}  // namespace corvane::dns
