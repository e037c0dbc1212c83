#pragma once
// The default carrier table: a text file of "Display Name<TAB>gateway.domain" lines that
// installation puts into SOFTWARE\Corvane\Mobile Providers, keeping the file's order.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace corvane {

struct CarrierEntry {
    std::string name;
    std::string gateway;
};

// A carrier table is a few kilobytes; a file over this is refused before it is parsed.
inline constexpr std::size_t kMaxCarrierTableBytes = 1 << 20;

// Blank lines and lines starting with "#" are skipped; blanks around each field are dropped.
// Throws CorvaneError for a file over kMaxCarrierTableBytes, and naming the file and line for a line without a tab, an empty name or
// gateway, a "|" in either (it would make the provider line ambiguous), or a repeated name.
std::vector<CarrierEntry> ReadCarrierTable(const std::filesystem::path& tsv);

// Writes the table only when the key is missing (in one transaction, so two installers
// racing leave one table). True when it wrote it.
bool SeedDefaultCarrierTable(Hive& hive, const std::filesystem::path& tsv);

// Replaces the key's values by the table, in file order, in one transaction.
void ImportCarrierTable(Hive& hive, const std::filesystem::path& tsv);

// carriers.tsv beside the running program, else /usr/lib/corvane/carriers.tsv.
std::filesystem::path DefaultCarrierTablePath();

}  // namespace corvane
