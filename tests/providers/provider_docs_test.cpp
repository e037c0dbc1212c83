// The README's provider table is the registry's: a provider added without its line, or a line
// left behind, fails here. CORVANE_WRITE_README=1 writes the table the registry gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "providers/dns_provider.h"
#include "support/test_support.h"

namespace corvane::test {
namespace {

// Both markers have to stand in the README letter for letter, line break included, so the table
// starts directly after this one.
constexpr std::string_view kBegin = "<!-- dns-providers: made from src/providers by providers_tests -->\n";
constexpr std::string_view kEnd = "<!-- end of dns-providers -->\n";

std::string TableFromRegistry() {
    std::string table = "| Protocol | Provider | Values (* required) | What an update keeps | IPv6 |\n|---|---|---|---|---|\n";
    for (const dns::DnsProvider* p : dns::DnsProviders::All()) {
        std::string values;
        // A required Hostname followed by an optional Server gives "`Hostname`*, `Server`": the
        // comma goes before every value but the first.
        for (const dns::ProviderValue& v : p->values) {
            values += (values.empty() ? "`" : ", `") + std::string(v.value) + "`" + (v.required ? "*" : "");
        }
        // TTL comes from the flag and not from the list of values, and it never gets a star.
        if (p->usesTTL) values += ", `TTL`";
        table += "| `" + std::string(p->name) + "` | " + std::string(p->title) + " | " + values + " | " +
                 std::string(p->kept) + " | " + std::string(p->ipv6) + " |\n";
    }
    return table;
}

TEST(ProviderDocs, ReadmeTableIsTheRegistrys) {
    const std::filesystem::path readme = std::filesystem::path(CORVANE_SOURCE_DIR) / "README.md";
    std::string text = ReadFile(readme);
    const auto begin = text.find(kBegin);
    const auto end = text.find(kEnd);
    ASSERT_NE(begin, std::string::npos) << "README.md has no provider table";
    ASSERT_NE(end, std::string::npos);
    const std::string wanted = TableFromRegistry();
    // Cuts out what lies between the markers. With begin at 100, a marker of 10 characters and end
    // at 150, it takes 40 characters from 110 on.
    const std::string shown = text.substr(begin + kBegin.size(), end - begin - kBegin.size());
    // Writes only when the table differs, and returns before the comparison, so a writing run
    // passes. The variable's value is not looked at: 0 writes too.
    if (shown != wanted && std::getenv("CORVANE_WRITE_README") != nullptr) {
        text.replace(begin + kBegin.size(), shown.size(), wanted);
        WriteFile(readme, text);
        return;
    }
    EXPECT_EQ(shown, wanted) << "run providers_tests with CORVANE_WRITE_README=1 to write it";
}

}  // namespace
}  // namespace corvane::test
