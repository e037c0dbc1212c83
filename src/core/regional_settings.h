#pragma once
// Date and time in the user's regional form, as the history log and the alerts write it.
#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace corvane {

struct RegionalSettings {
    std::string shortDate = "M/d/yyyy";  // sShortDate; "/" stands for dateSeparator
    std::string dateSeparator = "/";     // sDate
    std::string timeSeparator = ":";     // sTime
    bool leadingZeroHour = false;        // iTLZero
    bool twentyFourHour = false;         // iTime == 1
    std::string amText = "AM";           // s1159
    std::string pmText = "PM";           // s2359
    bool markerFirst = false;            // iTimePrefix == 1

    static RegionalSettings EnglishUnitedStates();
    // From the C library's locale (nl_langinfo of LC_TIME), or English (United States).
    static RegionalSettings FromProcessLocale();
    // From a C library locale's strftime patterns and markers (D_FMT, T_FMT, T_FMT_AMPM,
    // AM_STR, PM_STR); what they do not say is taken from English (United States).
    static RegionalSettings FromLanginfo(const std::string& dateFormat, const std::string& timeFormat,
                                         const std::string& timeFormatAmPm, const std::string& amText,
                                         const std::string& pmText);
    // From values named like the Windows ones (sShortDate, sDate, sTime, iTLZero, iTime,
    // s1159, s2359, iTimePrefix); lookup returns nullopt for a missing value. Missing
    // values keep the fallback's.
    static RegionalSettings FromValues(
        const std::function<std::optional<std::string>(const std::string&)>& lookup,
        const RegionalSettings& fallback);

    std::string FormatShortDate(const std::tm& t) const;
    std::string FormatTime(const std::tm& t) const;  // hour, sep, mm, sep, ss, marker
    // Date, and unless the time is 00:00:00 a blank and the time.
    std::string FormatLogDateTime(const std::tm& t) const;
};

std::tm LocalTimeNow();  // honours TZ

}  // namespace corvane
