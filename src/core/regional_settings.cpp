/*
 * Turns a locale's date and time conventions into a small set of settings and formats dates and
 * times by them. FromProcessLocale picks the locale from the environment and hands its C library
 * patterns to FromLanginfo, which translates them into a Windows-style date pattern and a few time
 * flags. FromValues instead lays named values over a fallback. The Format methods read only these
 * settings and the given time, so they need no locale at that point; day and month names are
 * English whatever the source.
 */
#include "core/regional_settings.h"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <time.h>
#include <vector>

#include "core/text_rules.h"

namespace corvane {

namespace {

constexpr std::array<const char*, 12> kMonthNames = {"January", "February", "March",     "April",
                                                     "May",     "June",     "July",      "August",
                                                     "September", "October", "November", "December"};
constexpr std::array<const char*, 7> kDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};

std::string Number(int value, int minDigits) {
    // Sixteen bytes hold any 32-bit int with its sign; callers ask for two or four digits, and
    // longer values are not cut.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*d", minDigits, value);
    return buffer;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One strftime conversion of a C library pattern, with glibc's flags and E/O modifiers removed.
struct Conversion {
    char spec = 0;        // 0 for literal text
    bool noPad = false;   // "%-d"
    std::string literal;  // the text when spec == 0
};

// Neighbouring literal characters gather in one entry, so the text between two fields is a single
// item that FromLanginfo can compare with the separator. A lone "%" at the end counts as text, and
// a conversion that breaks off after its flags is dropped.
std::vector<Conversion> ParseStrftime(std::string_view pattern) {
    std::vector<Conversion> out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            if (out.empty() || out.back().spec != 0) out.push_back({});
            out.back().literal += pattern[i];
            continue;
        }
        Conversion c;
        ++i;
        while (i < pattern.size() && (pattern[i] == '-' || pattern[i] == '_' || pattern[i] == '0' ||
                                      pattern[i] == '^' || pattern[i] == '#')) {
            if (pattern[i] == '-') c.noPad = true;
            ++i;
        }
        // The E and O forms ask for a locale's alternative era or digits; without the modifier the
        // field is treated like the ordinary one.
        if (i < pattern.size() && (pattern[i] == 'E' || pattern[i] == 'O')) ++i;
        if (i >= pattern.size()) break;
        c.spec = pattern[i];
        if (c.spec == '%') {
            if (out.empty() || out.back().spec != 0) out.push_back({});
            out.back().literal += '%';
            continue;
        }
        out.push_back(c);
    }
    return out;
}

// Spells out the combined conversions so that ParseStrftime meets single fields only: "%D" becomes
// "%m/%d/%y".
std::string ExpandShorthands(std::string_view pattern) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            switch (pattern[i + 1]) {
                case 'D': out += "%m/%d/%y"; ++i; continue;
                case 'F': out += "%Y-%m-%d"; ++i; continue;
                case 'T': out += "%H:%M:%S"; ++i; continue;
                case 'R': out += "%H:%M"; ++i; continue;
                // The escaped percent is taken as a pair. Otherwise the second "%" of "%%D" would
                // join the "D" and be expanded as a date.
                case '%': out += "%%"; ++i; continue;
                default: break;
            }
        }
        out += pattern[i];
    }
    return out;
}

// Literal text inside a Windows-style date pattern: letters are quoted so they stay text.
std::string QuoteLiteral(const std::string& text) {
    std::string out;
    bool quoted = false;
    // Quotes open and close around the characters that need them: " de " becomes " 'de' ", so
    // FormatShortDate does not read the "d" as a day. An apostrophe is doubled inside its quotes.
    for (char c : text) {
        bool needQuote = IsLetter(c) || c == '\'' || c == '"';
        if (needQuote && !quoted) { out += '\''; quoted = true; }
        if (!needQuote && quoted) { out += '\''; quoted = false; }
        if (c == '\'') out += "''"; else out += c;
    }
    if (quoted) out += '\'';
    return out;
}

std::string LocaleNameFromEnvironment() {
    // This is the C library's own order of precedence, in which an empty variable counts as unset.
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

bool IsPlainCLocale(const std::string& name) {
    return name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.");
}

}  // namespace

RegionalSettings RegionalSettings::EnglishUnitedStates() { return RegionalSettings{}; }

RegionalSettings RegionalSettings::FromLanginfo(const std::string& dateFormat, const std::string& timeFormat,
                                                const std::string& timeFormatAmPm, const std::string& amText,
                                                const std::string& pmText) {
    // Starts from complete settings, so whatever the patterns do not tell keeps its English
    // (United States) value.
    RegionalSettings result = EnglishUnitedStates();

    // Date: the numeric fields become d/M/y letters, the first text between two fields is the
    // separator and stands as "/" in the pattern.
    std::vector<Conversion> date = ParseStrftime(ExpandShorthands(dateFormat));
    std::string pattern;
    std::string separator;
    bool haveField = false;
    for (std::size_t i = 0; i < date.size(); ++i) {
        const Conversion& c = date[i];
        if (c.spec == 0) {
            // Text before the first field or after the last item is no separator. "%d.%m.%Y" gives
            // "dd/MM/yyyy" with the separator ".", and in "%d.%m.%Y." the last dot stays in the
            // pattern as plain text.
            bool between = haveField && i + 1 < date.size();
            if (between && separator.empty()) separator = c.literal;
            if (between && c.literal == separator) pattern += '/';
            else pattern += QuoteLiteral(c.literal);
            continue;
        }
        switch (c.spec) {
            case 'd': pattern += c.noPad ? "d" : "dd"; break;
            case 'e': pattern += "d"; break;
            case 'm': pattern += c.noPad ? "M" : "MM"; break;
            case 'y': pattern += "yy"; break;
            case 'Y': case 'G': pattern += "yyyy"; break;
            case 'b': case 'h': pattern += "MMM"; break;
            case 'B': pattern += "MMMM"; break;
            case 'a': pattern += "ddd"; break;
            case 'A': pattern += "dddd"; break;
            // A field with no counterpart in the pattern is left out and does not count as a
            // field.
            default: continue;
        }
        haveField = true;
    }
    // Without any usable field the default pattern and separator stay together. Fields that follow
    // each other directly, as in "%Y%m%d", leave separator empty, and "/" is stored although the
    // pattern does not use it.
    if (haveField) {
        result.shortDate = pattern;
        result.dateSeparator = separator.empty() ? "/" : separator;
    }

    // Time: only the hour's kind and padding, the separator after it and the marker's place.
    std::string time = timeFormat;
    // "%r" stands for the locale's own 12-hour format, so that format is parsed in its place.
    if (time.find("%r") != std::string::npos || time.empty()) time = timeFormatAmPm;
    std::vector<Conversion> parts = ParseStrftime(ExpandShorthands(time));
    bool seenMarker = false;
    // Looks no further than the first hour field. For "%I:%M:%S %p" that gives a 12-hour clock
    // with a leading zero, ":" as separator and the marker last; in "%p %I:%M:%S" the marker was
    // seen before the hour, so it goes first.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Conversion& c = parts[i];
        if (c.spec == 'p' || c.spec == 'P') seenMarker = true;
        if (c.spec != 'H' && c.spec != 'k' && c.spec != 'I' && c.spec != 'l') continue;
        result.twentyFourHour = c.spec == 'H' || c.spec == 'k';
        // The "k" and "l" hours are padded with a blank in the C library, which counts here as no
        // leading zero.
        result.leadingZeroHour = (c.spec == 'H' || c.spec == 'I') && !c.noPad;
        result.markerFirst = seenMarker;
        if (i + 1 < parts.size() && parts[i + 1].spec == 0) result.timeSeparator = parts[i + 1].literal;
        if (!result.twentyFourHour) {
            if (amText.empty() && pmText.empty()) {
                // A 12-hour pattern without markers cannot tell morning from afternoon.
                result.twentyFourHour = true;
            } else {
                result.amText = amText;
                result.pmText = pmText;
            }
        }
        break;
    }
    return result;
}

RegionalSettings RegionalSettings::FromProcessLocale() {
    const std::string name = LocaleNameFromEnvironment();
    if (IsPlainCLocale(name)) return EnglishUnitedStates();
    locale_t locale = newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(0));
    // newlocale fails for a name that is not installed on the machine; the defaults then apply.
    if (locale == static_cast<locale_t>(0)) return EnglishUnitedStates();
    RegionalSettings result =
        FromLanginfo(nl_langinfo_l(D_FMT, locale), nl_langinfo_l(T_FMT, locale),
                     nl_langinfo_l(T_FMT_AMPM, locale), nl_langinfo_l(AM_STR, locale),
                     nl_langinfo_l(PM_STR, locale));
    // The langinfo texts belong to the locale object, so it can go only after FromLanginfo has
    // copied them into result.
    freelocale(locale);
    return result;
}

RegionalSettings RegionalSettings::FromValues(
    const std::function<std::optional<std::string>(const std::string&)>& lookup,
    const RegionalSettings& fallback) {
    RegionalSettings result = fallback;
    // A missing value keeps the fallback's flag, while any value other than "1" switches it off.
    auto flag = [&](const char* name, bool& field) {
        if (auto v = lookup(name)) field = (*v == "1");
    };
    // An empty date pattern would format every date as nothing, so it is ignored. Separators and
    // markers may be empty and are taken as they are.
    if (auto v = lookup("sShortDate"); v && !v->empty()) result.shortDate = *v;
    if (auto v = lookup("sDate")) result.dateSeparator = *v;
    if (auto v = lookup("sTime")) result.timeSeparator = *v;
    flag("iTLZero", result.leadingZeroHour);
    flag("iTime", result.twentyFourHour);
    if (auto v = lookup("s1159")) result.amText = *v;
    if (auto v = lookup("s2359")) result.pmText = *v;
    flag("iTimePrefix", result.markerFirst);
    return result;
}

// Walks the pattern by runs of the same letter, whose length picks the form. With "dd/MM/yyyy" and
// the separator ".", 5 March 2024 gives "05.03.2024".
std::string RegionalSettings::FormatShortDate(const std::tm& t) const {
    std::string out;
    const std::string& p = shortDate;
    for (std::size_t i = 0; i < p.size();) {
        char c = p[i];
        if (c == '\'' || c == '"') {
            // Quoted literal; a doubled quote inside stands for one.
            std::size_t j = i + 1;
            while (j < p.size()) {
                if (p[j] == c) {
                    if (j + 1 < p.size() && p[j + 1] == c) { out += c; j += 2; continue; }
                    break;
                }
                out += p[j++];
            }
            // Steps past the closing quote. If it is missing, j stands at the end and i goes one
            // beyond it, which ends the outer loop.
            i = j + 1;
            continue;
        }
        if (c == '/') { out += dateSeparator; ++i; continue; }
        // Upper and lower case mean the same here, so "M" and "m" are both the month; minutes do
        // not occur in a date pattern.
        char lower = AsciiLower(c);
        if (lower != 'd' && lower != 'm' && lower != 'y') { out += c; ++i; continue; }
        std::size_t run = 1;
        while (i + run < p.size() && AsciiLower(p[i + run]) == lower) ++run;
        i += run;
        // std::tm counts years from 1900 and months from 0, so 124 is 2024 and month 2 is March.
        const int year = t.tm_year + 1900;
        const int month = t.tm_mon;  // 0..11
        if (lower == 'd') {
            if (run == 1) out += std::to_string(t.tm_mday);
            else if (run == 2) out += Number(t.tm_mday, 2);
            else if (run == 3) out += std::string(kDayNames[t.tm_wday % 7]).substr(0, 3);
            else out += kDayNames[t.tm_wday % 7];
        } else if (lower == 'm') {
            if (run == 1) out += std::to_string(month + 1);
            else if (run == 2) out += Number(month + 1, 2);
            else if (run == 3) out += std::string(kMonthNames[month % 12]).substr(0, 3);
            else out += kMonthNames[month % 12];
        } else {
            // For 2005 one letter gives "5", two give "05", and three or more give "2005".
            if (run == 1) out += std::to_string(year % 100);
            else if (run == 2) out += Number(year % 100, 2);
            else out += Number(year, 4);
        }
    }
    return out;
}

std::string RegionalSettings::FormatTime(const std::tm& t) const {
    int hour = t.tm_hour;
    const std::string* marker = nullptr;
    if (!twentyFourHour) {
        // The marker is chosen before the hour is reduced, as 13 and 1 look the same afterwards.
        // Hours 0 and 12 both come out as 12, told apart by the marker, and 13:05:09 becomes
        // "1:05:09 PM" with no leading zero.
        marker = hour < 12 ? &amText : &pmText;
        hour %= 12;
        if (hour == 0) hour = 12;
    }
    std::string clock = (leadingZeroHour ? Number(hour, 2) : std::to_string(hour)) + timeSeparator +
                        Number(t.tm_min, 2) + timeSeparator + Number(t.tm_sec, 2);
    if (marker == nullptr || marker->empty()) return clock;
    return markerFirst ? *marker + " " + clock : clock + " " + *marker;
}

std::string RegionalSettings::FormatLogDateTime(const std::tm& t) const {
    std::string text = FormatShortDate(t);
    // At exactly midnight only the date is written, so a reader of this text must accept it
    // without a time.
    if (t.tm_hour == 0 && t.tm_min == 0 && t.tm_sec == 0) return text;
    return text + " " + FormatTime(t);
}

std::tm LocalTimeNow() {
    tzset();  // TZ may have changed since the last call
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // The reentrant call need not look at TZ itself, so it relies on the tzset above; it also
    // fills a caller's buffer instead of one shared between threads.
    localtime_r(&now, &local);
    return local;
}

}  // namespace corvane
