#pragma once
// How corvanectl prints what a verb found: tables with a header row, or JSON with --json (for
// scripts), and whether --all shows the hidden settings. One place for every verb, so that each
// prints alike.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvanectl {

struct OutputOptions {
    bool json = false;  // --json
    bool all = false;   // --all: the settings of the hidden tabs too
};
// The options of this run, set once from the command line.
OutputOptions& Output();

// A table: its header row in capitals, and each row's cells; `keys` name the cells in JSON.
struct Table {
    std::vector<std::string> header;
    std::vector<std::string> keys;
    std::vector<std::vector<std::string>> rows;
};

// The header row and the rows, each column as wide as its widest cell and two blanks apart.
void PrintTable(const Table& table);
// A JSON array with one object per row, the cells under their keys.
void PrintJsonTable(const Table& table);
// Either, as --json chose.
void Print(const Table& table);

// A JSON object of texts, in the given order; a value written as it stands (a number, true,
// false, an object) is marked raw.
struct JsonField {
    std::string key;
    std::string value;
    bool raw = false;
};
std::string JsonObject(const std::vector<JsonField>& fields);
std::string JsonArray(const std::vector<std::string>& rawValues);
std::string JsonText(std::string_view text);   // quoted, with JSON's escapes
inline std::string JsonBool(bool value) { return value ? "true" : "false"; }

}  // namespace corvanectl
