#pragma once
// Text rules shared by both programs: field splitting, the integer and boolean reading rules,
// list access with the product's index error, and the message word wrap.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

using StringList = std::vector<std::string>;

// Splits text at a one-character delimiter. Quoted fields ("...") may hold the delimiter and
// doubled quotes; text after a closing quote up to the next delimiter is a field of its own;
// a trailing delimiter adds one empty field; the empty text gives no fields. Walks bytes.
// A quoted field whose closing quote is missing runs to the end of the text.
StringList Split(char delimiter, std::string_view text);

// Integer reading rule: leading spaces, optional sign, decimal digits or hex after
// "$", "x", "X", "0x", "0X"; nothing after the digits; 32-bit range.
// Throws ConvertError("'<text>' is not a valid integer value").
int StrToInt(std::string_view text);

// Boolean reading rule: a number (zero false, else true) or "True"/"False" in any case.
// Throws ConvertError otherwise (the empty text included).
bool StrToBool(std::string_view text);

// Boolean text: "-1" for true, "0" for false.
std::string BoolToStr(bool value);

// list[index], or ListIndexError(index) when index is outside the list.
const std::string& ListAt(const StringList& list, long long index);

// Word wrap for messages: while the rest of a line is longer than maxColumn characters, break
// after the last blank, hyphen or tab within its first maxColumn characters (never inside
// single or double quotation marks) and insert CR LF.
std::string WrapText(std::string_view text, int maxColumn = 45);

// ASCII-only letter case: other bytes compare as they are, whatever the locale.
char AsciiLower(char c);
std::string AsciiLowerCase(std::string_view text);
std::string AsciiUpperCase(std::string_view text);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);

// The blanks of a line, and the same with line ends.
inline constexpr std::string_view kBlanks = " \t";
inline constexpr std::string_view kBlanksAndLineEnds = " \t\r\n";

// The text without the given blanks at either end.
std::string_view Trim(std::string_view text, std::string_view blanks);
// The text without blanks and tabs at either end.
inline std::string_view TrimBlanks(std::string_view text) { return Trim(text, kBlanks); }

// The words of a text, separated by blanks and line ends, at most maxWords of them.
std::vector<std::string_view> Words(std::string_view text, std::size_t maxWords = static_cast<std::size_t>(-1));

// Removes every space character (0x20).
std::string RemoveSpaces(std::string_view text);

// The text with every CR and LF as a blank, for a place that holds one line.
std::string OneLine(std::string_view text);

// A text that may go into a log line: control characters shown as blanks, cut to a length.
std::string Printable(std::string_view text, std::size_t limit);

// A plain decimal of 1 to maxDigits (at most 18) digits, no sign, blank or hex; else nothing.
std::optional<unsigned long> ParseDecimal(std::string_view text, std::size_t maxDigits);

}  // namespace corvane
