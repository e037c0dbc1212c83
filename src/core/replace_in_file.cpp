/*
 * Replaces text in a file: reads it whole into memory, scans it ignoring case and writes the
 * result over the same name, with a CorvaneError if a step fails.
 */
#include "core/replace_in_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/errors.h"
#include "core/text_rules.h"

namespace corvane {
namespace {

[[noreturn]] void ThrowFileError(const char* what, const std::filesystem::path& fileName, int err) {
    throw CorvaneError(std::string(what) + " \"" + fileName.string() + "\". " + std::strerror(err));
}

}  // namespace

std::string ReplaceAllIgnoreCase(std::string_view text, std::string_view find, std::string_view replacement) {
    // An empty find would match everywhere and advance pos by nothing, so the loop would not end.
    if (find.empty()) return std::string(text);
    std::string result;
    result.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (StartsWithIgnoringCase(text.substr(pos), find)) {
            result.append(replacement);
            // Skips the whole match and leaves the replacement unscanned: "aaa" with "aa" to "b"
            // gives "ba".
            pos += find.size();
        } else {
            result.push_back(text[pos]);
            ++pos;
        }
    }
    return result;
}

void ReplaceInFile(const std::filesystem::path& fileName, std::string_view find, std::string_view replacement) {
    std::string content;
    {
        std::ifstream in(fileName, std::ios::binary);
        if (!in) ThrowFileError("Cannot open file", fileName, errno);
        std::ostringstream buffer;
        // An empty file sets failbit on buffer, not badbit on in, so content stays empty.
        buffer << in.rdbuf();
        if (in.bad()) ThrowFileError("Cannot read file", fileName, errno);
        content = buffer.str();
    }
    const std::string replaced = ReplaceAllIgnoreCase(content, find, replacement);
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out) ThrowFileError("Cannot create file", fileName, errno);
    out.write(replaced.data(), static_cast<std::streamsize>(replaced.size()));
    // Closing flushes the buffered bytes, so a late write error shows in the check below.
    out.close();
    if (!out) ThrowFileError("Cannot write file", fileName, errno);
}

}  // namespace corvane
