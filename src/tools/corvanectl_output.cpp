/*
 * Turns a verb's result into standard output, either as an aligned text table or as JSON. Print
 * picks the form from the options that Output holds for the whole process, so these must be set
 * before anything is printed. The JSON path builds strings from the inside out: JsonText quotes a
 * cell, JsonObject joins a row's fields and JsonArray joins the rows.
 */
#include "tools/corvanectl_output.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <iostream>

namespace corvanectl {

OutputOptions& Output() {
    static OutputOptions options;
    return options;
}

void PrintTable(const Table& table) {
    std::vector<std::size_t> widths(table.header.size());
    const auto widen = [&](const std::vector<std::string>& row) {
        for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    };
    widen(table.header);
    for (const auto& row : table.rows) widen(row);
    const auto line = [&](const std::vector<std::string>& row) {
        // Writing i + 1 < size keeps an empty row from wrapping below zero. The last cell is
        // printed unpadded, so lines get no trailing blanks; with widths 2 and 6, the first cell
        // is padded to 4.
        for (std::size_t i = 0; i + 1 < row.size(); ++i)
            std::cout << std::left << std::setw(static_cast<int>(widths[i] + 2)) << row[i];
        if (!row.empty()) std::cout << row.back();
        std::cout << '\n';
    };
    line(table.header);
    for (const auto& row : table.rows) line(row);
}

void PrintJsonTable(const Table& table) {
    std::vector<std::string> objects;
    for (const auto& row : table.rows) {
        std::vector<JsonField> fields;
        // Stops at the shorter of row and keys, so a short row simply lacks its last keys.
        for (std::size_t i = 0; i < row.size() && i < table.keys.size(); ++i) fields.push_back({table.keys[i], row[i]});
        objects.push_back(JsonObject(fields));
    }
    std::cout << JsonArray(objects) << '\n';
}

void Print(const Table& table) {
    if (Output().json) {
        PrintJsonTable(table);
    } else {
        PrintTable(table);
    }
}

std::string JsonText(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
        // characters below.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            case '\t': quoted += "\\t"; break;
            default:
                if (u < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
                    quoted += escaped;
                } else {
                    quoted += c;   // UTF-8 passes as it is
                }
        }
    }
    return quoted + "\"";
}

std::string JsonObject(const std::vector<JsonField>& fields) {
    std::string object = "{";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) object += ", ";
        object += JsonText(fields[i].key) + ": " + (fields[i].raw ? fields[i].value : JsonText(fields[i].value));
    }
    return object + "}";
}

// The values must already be JSON; plain text has to go through JsonText first.
std::string JsonArray(const std::vector<std::string>& rawValues) {
    std::string array = "[";
    for (std::size_t i = 0; i < rawValues.size(); ++i) array += (i > 0 ? ", " : "") + rawValues[i];
    return array + "]";
}

}  // namespace corvanectl
