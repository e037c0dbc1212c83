#include "service/carrier_table_seed.h"

#include <fstream>
#include <sstream>
#include <set>

#include "core/errors.h"
#include "core/program_paths.h"
#include "core/text_rules.h"

namespace corvane {

namespace {

// A line of the file, read without its LF, may still end in the CR of a CR LF.
std::string Trimmed(std::string_view text) { return std::string(Trim(text, kBlanksAndLineEnds)); }

std::vector<RegistryValue> AsValues(const std::vector<CarrierEntry>& entries) {
    std::vector<RegistryValue> values;
    values.reserve(entries.size());
    for (const CarrierEntry& entry : entries)
        values.push_back(RegistryValue{entry.name, ValueType::REG_SZ, StringValueData(entry.gateway)});
    return values;
}

}  // namespace

std::vector<CarrierEntry> ReadCarrierTable(const std::filesystem::path& tsv) {
    std::ifstream file(tsv, std::ios::binary);
    if (!file) throw CorvaneError("Cannot read the carrier table " + tsv.string());
    // Read with a bound first: a device or a runaway file must not fill the memory.
    std::string content(kMaxCarrierTableBytes + 1, '\0');
    file.read(content.data(), static_cast<std::streamsize>(content.size()));
    if (file.bad()) throw CorvaneError("Cannot read the carrier table " + tsv.string());
    content.resize(static_cast<std::size_t>(file.gcount()));
    if (content.size() > kMaxCarrierTableBytes)
        throw CorvaneError("The carrier table " + tsv.string() + " is larger than 1 MiB; nothing was imported");
    std::istringstream in(std::move(content));
    std::vector<CarrierEntry> entries;
    std::set<std::string> names;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        auto fail = [&](const std::string& why) {
            throw CorvaneError("Carrier table " + tsv.string() + ", line " + std::to_string(number) + ": " + why);
        };
        std::string trimmed = Trimmed(line);
        if (trimmed.empty() || trimmed[0] == '#') continue;
        std::size_t tab = line.find('\t');
        if (tab == std::string::npos) fail("expected \"Display Name<TAB>gateway.domain\"");
        CarrierEntry entry{Trimmed(line.substr(0, tab)), Trimmed(line.substr(tab + 1))};
        if (entry.name.empty()) fail("the display name is empty");
        if (entry.gateway.empty()) fail("the gateway domain is empty");
        if (entry.gateway.find('\t') != std::string::npos) fail("more than one tab");
        if (entry.name.find('|') != std::string::npos || entry.gateway.find('|') != std::string::npos)
            fail("\"|\" is not allowed in a name or gateway");
        if (!names.insert(AsciiLowerCase(entry.name)).second) fail("the name \"" + entry.name + "\" is given twice");
        entries.push_back(std::move(entry));
    }
    if (in.bad()) throw CorvaneError("Cannot read the carrier table " + tsv.string());
    return entries;
}

bool SeedDefaultCarrierTable(Hive& hive, const std::filesystem::path& tsv) {
    // Checked before the file is read, so an existing table also spares the caller errors about a
    // missing or bad file.
    if (hive.KeyExists(kProvidersKey)) return false;
    return hive.CreateKeyWithValues(kProvidersKey, AsValues(ReadCarrierTable(tsv)));
}

void ImportCarrierTable(Hive& hive, const std::filesystem::path& tsv) {
    hive.ReplaceValues(kProvidersKey, AsValues(ReadCarrierTable(tsv)));
}

std::filesystem::path DefaultCarrierTablePath() {
    std::error_code ec;
    std::filesystem::path beside = ProgramDirectory() / "carriers.tsv";
    // An empty program directory would make the path relative to the working directory, hence the
    // first test. The error_code overload keeps a failed lookup from throwing.
    if (!ProgramDirectory().empty() && std::filesystem::is_regular_file(beside, ec)) return beside;
    return "/usr/lib/corvane/carriers.tsv";
}

}  // namespace corvane
