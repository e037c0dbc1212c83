// Every DNS provider is whole: a form, labels, a rule, a client and its documentation, and the
// lists that name the providers name them all.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "dns/dns_client.h"
#include "providers/dns_provider.h"
#include "core/errors.h"
#include "core/text_rules.h"
#include "support/test_support.h"

namespace corvane::test {
namespace {

TEST(ProviderRegistry, EveryProviderHasAFormLabelsARuleAClientAndDocumentation) {
    // With an empty registry the loop below would pass without checking anything.
    ASSERT_FALSE(dns::DnsProviders::All().empty());
    for (const dns::DnsProvider* p : dns::DnsProviders::All()) {
        SCOPED_TRACE(std::string(p->name));
        EXPECT_FALSE(p->name.empty());
        EXPECT_EQ(AsciiLowerCase(p->name), std::string(p->name));  // stored and typed as it is
        EXPECT_FALSE(p->title.empty()) << "no title for the form's list";
        // Has to be an ASSERT: front() below is undefined on an empty list. It ends the whole
        // test, so the providers after this one go unchecked in that run.
        ASSERT_FALSE(p->values.empty()) << "no form";
        EXPECT_EQ(p->values.front().value, dns::value::kHostname) << "the form starts with the name to keep";
        // Serves twice: insert() reports a value listed a second time, and the check of the
        // default server looks here for a Server field.
        std::set<std::string_view> seen;
        bool secret = false;
        for (const dns::ProviderValue& v : p->values) {
            EXPECT_TRUE(dns::IsTextDnsValue(v.value) && v.value != dns::value::kProtocol) << v.value;
            EXPECT_TRUE(seen.insert(v.value).second) << v.value << " twice";
            EXPECT_FALSE(v.label.empty()) << "no label for " << v.value;
            // One value has to be both required and secret; an optional secret beside a required
            // plain value does not count.
            secret = secret || (v.required && dns::IsSecretDnsValue(v.value));
        }
        EXPECT_TRUE(secret) << "no required secret";
        EXPECT_NE(p->rule, nullptr) << "no validation";
        // A client comes either from the provider's own function or from the maker registered
        // under its name.
        EXPECT_TRUE(p->makeClient != nullptr || dns::DnsClientMakers::Find(p->name) != nullptr) << "no client";
        // Read as "if it uses a TTL, it has a hint"; the next check has the same form, so a
        // provider that confirms updates must be able to read.
        EXPECT_TRUE(!p->usesTTL || !p->ttlHint.empty()) << "a TTL field without a hint";
        EXPECT_TRUE(!p->confirmsUpdate || p->canRead) << "confirms what it cannot read";
        EXPECT_FALSE(p->kept.empty()) << "no documentation of what is kept";
        EXPECT_FALSE(p->ipv6.empty()) << "no documentation of IPv6";
        EXPECT_TRUE(p->defaultServer.empty() || p->defaultServer.starts_with(p->scheme)) << p->defaultServer;
        // A provider without a server of its own asks for one.
        if (p->defaultServer.empty()) {
            EXPECT_TRUE(seen.contains(dns::value::kServer)) << "no default server and no Server field";
        }
        // Carries no secret and no zone, so making a client must work without them. Nothing is
        // sent, as neither Read nor Update is called, and the loopback address only fills the
        // place of a missing default.
        dns::Entry entry;
        entry.protocol = std::string(p->name);
        entry.hostname = "home.example.org";
        entry.server = p->defaultServer.empty() ? "https://127.0.0.1:1" : std::string(p->defaultServer);
        EXPECT_NE(dns::MakeRecordClient(entry, dns::HttpLimits{}), nullptr);
    }
}

TEST(ProviderRegistry, NamesAreFoundInAnyLetterCaseAndListedForErrors) {
    for (const dns::DnsProvider* p : dns::DnsProviders::All()) {
        // Compares pointers, so the upper-case name has to lead to the registry's own object and
        // not to an equal one.
        EXPECT_EQ(dns::FindProvider(AsciiUpperCase(p->name)), p);
        EXPECT_NE(dns::ProviderNames().find(std::string(p->name)), std::string::npos);
    }
    EXPECT_EQ(dns::FindProvider("carrier-pigeon"), nullptr);
    try {
        dns::ProviderNamed("carrier-pigeon");
        ADD_FAILURE() << "found";
    } catch (const CorvaneError& e) {
        // The whole message is compared, with the list taken from ProviderNames(), so a new
        // provider needs no change here.
        EXPECT_EQ(std::string(e.what()), "the protocol \"carrier-pigeon\" is not one of " + dns::ProviderNames());
    }
}

// The man pages list every provider by name (the build fills the list in from this folder).
TEST(ProviderRegistry, ManPagesListEveryProvider) {
    const std::filesystem::path man = std::filesystem::path(CORVANE_BIN_DIR) / ".." / "packaging" / "man";
    // corvanectl.1 alone decides whether the test is skipped; the second page is read without a
    // check of its own.
    if (!std::filesystem::exists(man / "corvanectl.1")) GTEST_SKIP() << "no packaging in this build";
    for (const char* page : {"corvanectl.1", "CorvaneService.8"}) {
        const std::string text = ReadFile(man / page);
        for (const dns::DnsProvider* p : dns::DnsProviders::All()) {
            // Looks for the name between the man page codes for bold and roman, so a name that is
            // merely part of a longer word does not count.
            EXPECT_NE(text.find("\\fB" + std::string(p->name) + "\\fR"), std::string::npos) << page << ": " << p->name;
        }
    }
}

}  // namespace
}  // namespace corvane::test
