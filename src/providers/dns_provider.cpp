#include "providers/dns_provider.h"

#include "core/errors.h"
#include "core/text_rules.h"
#include "dns/dns_client.h"

namespace corvane::dns {

const DnsProvider* FindProvider(std::string_view name) {
    for (const DnsProvider* provider : DnsProviders::All()) {
        if (EqualsIgnoringCase(provider->name, name)) return provider;
    }
    return nullptr;
}

std::string ProviderNames() { return DnsProviders::NameList(" and "); }

const DnsProvider& ProviderNamed(std::string_view name) {
    if (const DnsProvider* provider = FindProvider(name)) return *provider;
    throw CorvaneError(name.empty() ? std::string("no protocol is set")
                                    : "the protocol \"" + std::string(name) + "\" is not one of " + ProviderNames());
}

std::string NoFurtherRule(const Entry&) { return {}; }

std::string InZoneRule(const Entry& entry) {
    if (entry.zone.empty() && !entry.hostname.empty()) return "no Zone is set, and the hostname has no domain to take it from";
    const bool inside = EqualsIgnoringCase(entry.hostname, entry.zone) ||
                        (entry.hostname.size() > entry.zone.size() + 1 && !entry.zone.empty() &&
                         EqualsIgnoringCase(std::string_view(entry.hostname).substr(entry.hostname.size() - entry.zone.size() - 1),
                                            "." + entry.zone));
    return inside ? std::string() : "the hostname " + entry.hostname + " is not in the zone " + entry.zone;
}

std::string ServerFromForm(const DnsProvider& provider, std::string_view typed) {
    const std::string text(TrimBlanks(typed));
    const std::string_view scheme = provider.scheme;
    if (text.empty() || scheme.empty() || text.find("://") != std::string::npos) return text;
    return std::string(scheme) + text;
}

std::string ServerForForm(const DnsProvider& provider, std::string_view stored) {
    // Only what ServerFromForm gives back as it was loses its scheme.
    const std::string_view scheme = provider.scheme;
    if (scheme.empty() || !stored.starts_with(scheme)) return std::string(stored);
    const std::string_view rest = stored.substr(scheme.size());
    if (rest.empty() || rest != TrimBlanks(rest) || rest.find("://") != std::string_view::npos) return std::string(stored);
    return std::string(rest);
}

std::string_view MainSecretOf(const DnsProvider& provider) {
    std::string_view secret;
    for (const ProviderValue& v : provider.values) {
        if (IsSecretDnsValue(v.value)) secret = v.value;
    }
    return secret;
}

namespace {

// A provider's words go into answers; a provider that echoes a secret back must not put it into
// the event log or LastResult.
class SecretFreeAnswers final : public RecordClient {
public:
    SecretFreeAnswers(std::unique_ptr<RecordClient> inner, const Entry& entry) : inner_(std::move(inner)) {
        for (const std::string* secret : {&entry.password, &entry.token, &entry.keySecret}) {
            if (secret->size() >= 4) secrets_.push_back(*secret);
        }
    }
    bool CanRead() const override { return inner_->CanRead(); }
    RecordRead Read(RecordType type) override {
        RecordRead read = inner_->Read(type);
        read.answer = Scrubbed(std::move(read.answer));
        return read;
    }
    Answer Update(const WantedAddresses& wanted) override { return Scrubbed(inner_->Update(wanted)); }

private:
    Answer Scrubbed(Answer answer) const {
        for (const std::string& secret : secrets_) {
            for (std::string* text : {&answer.code, &answer.meaning}) {
                for (auto at = text->find(secret); at != std::string::npos; at = text->find(secret, at)) {
                    text->replace(at, secret.size(), "(secret)");
                }
            }
        }
        return answer;
    }

    std::unique_ptr<RecordClient> inner_;
    std::vector<std::string> secrets_;
};

}  // namespace

std::unique_ptr<RecordClient> MakeRecordClient(const Entry& entry, const HttpLimits& limits) {
    const DnsProvider* provider = FindProvider(entry.protocol);
    if (provider == nullptr) return nullptr;
    std::unique_ptr<RecordClient> client;
    if (provider->makeClient != nullptr) {
        client = provider->makeClient(entry, limits);
    } else if (const DnsClientMaker* maker = DnsClientMakers::Find(provider->name)) {
        client = maker->make(entry, limits);
    }
    if (!client) return nullptr;
    return std::make_unique<SecretFreeAnswers>(std::move(client), entry);
}

}  // namespace corvane::dns
