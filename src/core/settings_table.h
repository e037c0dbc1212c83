#pragma once
// The service's settings record and the one table that says, for every setting, what it is,
// where it is stored and on which line of which control list it travels. The service's store,
// the desktop program's load and save, the clients and the tests all work from this table;
// adding a setting is one row here plus the code that acts on it.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/http_request.h"
#include "core/setting_rules.h"
#include "core/text_rules.h"

namespace corvane {

// The value the watch cycle writes when the public address changes.
inline constexpr std::string_view kPublicIPAddressValue = "PublicIPAddress";

// The names of the web hook settings (registry values and named-settings lines alike).
namespace webhook_setting {
inline constexpr std::string_view kEnabled = "WebhookEnabled";
inline constexpr std::string_view kURL = "WebhookURL";
inline constexpr std::string_view kMethod = "WebhookMethod";
inline constexpr std::string_view kContentType = "WebhookContentType";
inline constexpr std::string_view kHeaders = "WebhookHeaders";
inline constexpr std::string_view kBody = "WebhookBody";
}  // namespace webhook_setting

// What an empty web hook method or content type means.
inline constexpr std::string_view kDefaultWebhookMethod = "POST";
inline constexpr std::string_view kDefaultWebhookContentType = kPlainTextContentType;

// The registry value (REG_SZ, secret) that holds the monitor's URL.
inline constexpr std::string_view kHealthCheckURLValue = "HealthCheckURL";

// The public IPv6 watch: a switch in the hive and the address last seen.
namespace ipv6_setting {
inline constexpr std::string_view kWatch = "WatchPublicIPv6";
inline constexpr std::string_view kAddress = "PublicIPv6Address";
}  // namespace ipv6_setting

// The lookup pages (lists of URLs) and the switch that makes the IPv4 reply strict.
inline constexpr std::string_view kPublicIPLookupURLValue = "PublicIPLookupURL";
inline constexpr std::string_view kPublicIPLookupStrictValue = "PublicIPLookupStrict";
inline constexpr std::string_view kWatchPublicIPv6Value = ipv6_setting::kWatch;
inline constexpr std::string_view kPublicIPv6LookupURLValue = "PublicIPv6LookupURL";
inline constexpr std::string_view kPublicIPv6AddressValue = ipv6_setting::kAddress;
// Pages that answer the caller's address as plain text, over https so that no one on the way
// can change what every alert says.
// The address sources (REG_SZ, URLs separated by blanks or line breaks), how many independent
// ones must agree (REG_DWORD, 2 when unset), and how often the router is asked for its external
// address between its own announcements (REG_DWORD, seconds, 60 when unset, 0 never). Unset
// sources: the lookup pages above, exactly as without them.
namespace source_setting {
inline constexpr std::string_view kSources = "PublicIPSources";
inline constexpr std::string_view kQuorum = "PublicIPQuorum";
inline constexpr std::string_view kRouterPollSeconds = "RouterPollSeconds";
}  // namespace source_setting
inline constexpr const char* kDefaultPublicIPLookupURL = "https://api.ipify.org/";
inline constexpr const char* kDefaultPublicIPv6LookupURL = "https://api6.ipify.org/";

// The SMTP port offered when SSL is switched on (implicit TLS).
inline constexpr std::string_view kSMTPSSLPort = "465";

// 1 lets the alerts log in over a connection without encryption (a server on a trusted
// network); anything else, or no value, refuses that.
inline constexpr std::string_view kSMTPAllowPlainLoginValue = "SMTPAllowPlainLogin";

// When the service checks: on the network's own news of a change (REG_DWORD, 1 unless set to
// 0), and the timer's interval (REG_DWORD, minutes; its row holds the range and the default).
namespace check_setting {
inline constexpr std::string_view kOnNetworkChange = "CheckOnNetworkChange";
inline constexpr std::string_view kIntervalMinutes = "CheckIntervalMinutes";
}  // namespace check_setting

// The record the service keeps, field for field in GetSettings order. It starts from
// InitialServiceSettings(), which applies the table's initial values.
struct TServiceSettings {
    std::string ComputerName;
    std::string PublicIPAddress;
    std::string LocalIPAddress;
    bool EmailEnabled = false;
    bool SMSTextEnabled = false;
    bool RunProgramEnabled = false;
    bool FTPEnabled = false;
    std::string EmailAddress;
    std::string SMTPServer;
    std::string SMTPPort;
    bool SMTPUseSSL = false;
    bool SMTPAuthenticate = false;
    std::string SMTPUsername;
    std::string SMTPPassword;
    std::string SMSTextPhoneNumber;
    std::string SMSTextProvider;
    std::string RunProgramPath;
    std::string FTPHost;
    std::string FTPUsername;
    std::string FTPPassword;
    bool HideSysTrayIcon = false;

    // Beyond the 21 fields, never in a protocol list: the IPv6 watch, refreshed from the hive
    // by every check, and the last IPv6 address it saw.
    bool WatchPublicIPv6 = false;
    std::string PublicIPv6Address;
};

enum class SettingKind { Text, Boolean };

// How a value is kept under SOFTWARE\Corvane.
enum class StoredAs {
    Nothing,      // never stored
    Text,         // REG_SZ (REG_EXPAND_SZ read alike)
    BooleanText,  // REG_SZ "-1" or "0", read by the boolean reading rule
    Dword,        // REG_DWORD
    Protected,    // REG_BINARY, encrypted; a string value under the name is read as clear text
};

// The three lists that carry settings on the control connection (see control_framing.h).
enum class SettingsList { GetSettings, UpdateStatus, SaveSettings };

// One setting. A line is a position in a list counted from 1 (line 0 holds the count of value
// lines); no line means the list does not carry it. A setting that only lives in the hive, or
// travels by name on a command of its own, has no line in any of the three lists.
struct SettingRow {
    std::string_view name{};
    SettingKind kind = SettingKind::Text;
    // The record's field; at most the one that matches the kind. None: not held in the record.
    std::string TServiceSettings::*text = nullptr;
    bool TServiceSettings::*flag = nullptr;
    std::string_view initial{};        // text form of the value before the load
    std::string_view registryValue{};  // value name under SOFTWARE\Corvane; empty: never stored
    // What an empty or missing stored value means: taken at load for a field of the record,
    // answered by GetNamedSettings, used where a hive-only value is read.
    std::string_view loadsEmptyAs{};
    StoredAs stored = StoredAs::Nothing;
    SettingRule rule = SettingRule::Any;  // what a save accepts (see RefusalOf)
    std::string_view label{};             // as the user reads it; empty: the name
    // Carried by GetNamedSettings and SaveNamedSettings as "Name=value" (a value outside the
    // record, read from the hive where it is used).
    bool byName = false;
    // Set through commands of its own that never send it back whole (the push targets).
    bool ownCommands = false;
    std::optional<int> getSettingsLine{};
    std::optional<int> updateStatusLine{};
    std::optional<int> saveSettingsLine{};
    // The numbers a REG_DWORD value may hold; none: any.
    std::optional<std::uint32_t> minimum{};
    std::optional<std::uint32_t> maximum{};

    constexpr std::optional<int> LineIn(SettingsList list) const {
        switch (list) {
            case SettingsList::GetSettings: return getSettingsLine;
            case SettingsList::UpdateStatus: return updateStatusLine;
            case SettingsList::SaveSettings: return saveSettingsLine;
        }
        return std::nullopt;
    }
    constexpr bool InRecord() const { return text != nullptr || flag != nullptr; }
    // Read into the record when the service starts (a REG_DWORD field is read by each check).
    constexpr bool LoadedAtStart() const {
        return InRecord() && stored != StoredAs::Nothing && stored != StoredAs::Dword;
    }
    constexpr std::string_view Label() const { return label.empty() ? name : label; }
    // Stored protected, and never shown or logged.
    constexpr bool IsSecret() const { return stored == StoredAs::Protected; }
};

namespace settings_rows {
using S = TServiceSettings;
// A text of the lists is one line.
constexpr SettingRow Text(std::string_view name, std::string S::*member, std::string_view registryValue,
                          std::optional<int> get, std::optional<int> status, std::optional<int> save) {
    return {.name = name, .kind = SettingKind::Text, .text = member, .registryValue = registryValue,
            .stored = registryValue.empty() ? StoredAs::Nothing : StoredAs::Text, .rule = SettingRule::OneLine,
            .getSettingsLine = get, .updateStatusLine = status, .saveSettingsLine = save};
}
constexpr SettingRow Boolean(std::string_view name, bool S::*member, std::optional<int> get,
                             std::optional<int> save) {
    return {.name = name, .kind = SettingKind::Boolean, .flag = member, .initial = "0", .registryValue = name,
            .stored = StoredAs::BooleanText, .rule = SettingRule::Boolean, .getSettingsLine = get,
            .saveSettingsLine = save};
}
constexpr SettingRow Secret(SettingRow row) {
    row.stored = StoredAs::Protected;
    return row;
}
constexpr SettingRow Rule(SettingRule rule, SettingRow row) {
    row.rule = rule;
    return row;
}
constexpr SettingRow Labelled(std::string_view label, SettingRow row) {
    row.label = label;
    return row;
}
constexpr SettingRow Initially(std::string_view initial, SettingRow row) {
    row.initial = initial;
    return row;
}
constexpr SettingRow LoadsEmptyAs(std::string_view text, SettingRow row) {
    row.loadsEmptyAs = text;
    return row;
}
// A value outside the record and the three lists: read from the hive where it is used.
constexpr SettingRow HiveOnly(std::string_view name, SettingKind kind = SettingKind::Text) {
    const bool flag = kind == SettingKind::Boolean;
    return {.name = name, .kind = kind, .registryValue = name,
            .stored = flag ? StoredAs::BooleanText : StoredAs::Text,
            .rule = flag ? SettingRule::Boolean : SettingRule::Any};
}
// A REG_DWORD value of the hive; a switch is on unless it is 0, unless its use says otherwise.
constexpr SettingRow Dword(std::string_view name, SettingKind kind, std::string_view unset = "") {
    return {.name = name, .kind = kind, .registryValue = name, .loadsEmptyAs = unset, .stored = StoredAs::Dword};
}
constexpr SettingRow Ranged(std::uint32_t minimum, std::uint32_t maximum, SettingRow row) {
    row.minimum = minimum;
    row.maximum = maximum;
    return row;
}
constexpr SettingRow ByName(SettingRow row) {
    row.byName = true;
    return row;
}
constexpr SettingRow OwnCommands(SettingRow row) {
    row.ownCommands = true;
    return row;
}
constexpr std::nullopt_t none = std::nullopt;
}  // namespace settings_rows

// The push targets, one notification URL per line (REG_SZ). Managed by commands of their own,
// which never send a URL back whole: each holds a token.
inline constexpr std::string_view kNotifyURLsValue = "NotifyURLs";

// The file the fleet metrics go to (REG_SZ); settable in the hive only, never over the port, so
// a member of the control group cannot make the service replace a file.
inline constexpr std::string_view kMetricsFileValue = "MetricsFile";
// When the service last saw each family's address change (REG_SZ, Unix seconds), written by the
// service beside the address, so that the fleet metrics keep a change across a restart.
inline constexpr std::string_view kPublicIPChangeTimeValue = "PublicIPAddressChangeTime";
inline constexpr std::string_view kPublicIPv6ChangeTimeValue = "PublicIPv6AddressChangeTime";

// Every setting, in record order. Registry values are read at load in this order. A boolean is
// stored under its own name (REG_SZ "-1"/"0") and starts as false; a text of the lists is one
// line. A setting that no list carries gets no lines,
// e.g. Text("SomeOption", &S::SomeOption, "SomeOption", none, none, none); one that the record
// does not hold (read from the hive where it is used) names no field: nullptr.
inline constexpr auto kSettingsTable = [] {
    using namespace settings_rows;
    return std::array{
        //   name                   record field                 registry value   GetSettings UpdateStatus SaveSettings
        Text("ComputerName",        &S::ComputerName,            "",                  1,  1, none),
        Text("PublicIPAddress",     &S::PublicIPAddress,         kPublicIPAddressValue, 2, 2, none),
        Text("LocalIPAddress",      &S::LocalIPAddress,          "",                  3,  3, none),
        Labelled("Send Email Alerts",
        Boolean("EmailEnabled",     &S::EmailEnabled,                                 4,      1)),
        Labelled("Send Text Alerts",
        Boolean("SMSTextEnabled",   &S::SMSTextEnabled,                               5,      2)),
        Labelled("Run Program",
        Boolean("RunProgramEnabled", &S::RunProgramEnabled,                           6,      3)),
        Labelled("FTP Web Page",
        Boolean("FTPEnabled",       &S::FTPEnabled,                                   7,      4)),
        Labelled("Email Address",
        Text("EmailAddress",        &S::EmailAddress,            "EmailAddress",      8, none, 5)),
        Labelled("SMTP Server",
        Text("SMTPServer",          &S::SMTPServer,              "SMTPServer",        9, none, 6)),
        Labelled("SMTP Port", Rule(SettingRule::Port, LoadsEmptyAs("25",
        Text("SMTPPort",            &S::SMTPPort,                "SMTPPort",         10, none, 7)))),
        Labelled("Use SSL",
        Boolean("SMTPUseSSL",       &S::SMTPUseSSL,                                  11,      8)),
        Labelled("My Server Requires Authentication",
        Boolean("SMTPAuthenticate", &S::SMTPAuthenticate,                            12,      9)),
        Labelled("Username",
        Text("SMTPUsername",        &S::SMTPUsername,            "SMTPUsername",     13, none, 10)),
        Labelled("Password",
        Secret(
        Text("SMTPPassword",        &S::SMTPPassword,            "SMTPPassword",     14, none, 11))),
        Labelled("Mobile Phone Number",
        Rule(SettingRule::PhoneNumber,
        Text("SMSTextPhoneNumber",  &S::SMSTextPhoneNumber,      "SMSTextPhoneNumber", 15, none, 12))),
        Labelled("Cellular Provider",
        Rule(SettingRule::ProviderPosition, Initially("-1",
        Text("SMSTextProvider",     &S::SMSTextProvider,         "SMSTextProvider",  16, none, 13)))),
        Labelled("Program Path",
        Text("RunProgramPath",      &S::RunProgramPath,          "RunProgramPath",   17, none, 14)),
        Labelled("FTP Host",
        Text("FTPHost",             &S::FTPHost,                 "FTPHost",          18, none, 15)),
        Labelled("FTP Username",
        Text("FTPUsername",         &S::FTPUsername,             "FTPUsername",      19, none, 16)),
        Labelled("FTP Password",
        Secret(
        Text("FTPPassword",         &S::FTPPassword,             "FTPPassword",      20, none, 17))),
        Labelled("Hide program system tray icon",
        Boolean("HideSysTrayIcon",  &S::HideSysTrayIcon,                             21,     18)),
        // The lookups, read by every check (service/lookup_settings.h). The IPv6 switch is also
        // kept in the record for the alerts and the status.
        LoadsEmptyAs(kDefaultPublicIPLookupURL, HiveOnly(kPublicIPLookupURLValue)),
        Dword(kPublicIPLookupStrictValue, SettingKind::Boolean, "0"),
        SettingRow{.name = kWatchPublicIPv6Value, .kind = SettingKind::Boolean, .flag = &S::WatchPublicIPv6,
                   .initial = "0", .registryValue = kWatchPublicIPv6Value, .stored = StoredAs::Dword},
        LoadsEmptyAs(kDefaultPublicIPv6LookupURL, HiveOnly(kPublicIPv6LookupURLValue)),
        Text(kPublicIPv6AddressValue, &S::PublicIPv6Address,     kPublicIPv6AddressValue, none, none, none),
        HiveOnly(source_setting::kSources),
        Dword(source_setting::kQuorum, SettingKind::Text, "2"),
        Dword(source_setting::kRouterPollSeconds, SettingKind::Text, "60"),
        // Read at each alert (service/alerts.h): on only when it is 1.
        Dword(kSMTPAllowPlainLoginValue, SettingKind::Boolean, "0"),
        // The web hook, read at each change. The address and the headers usually hold tokens.
        ByName(HiveOnly(webhook_setting::kEnabled, SettingKind::Boolean)),
        Labelled("Web Hook URL", ByName(Rule(SettingRule::WebURL, Secret(HiveOnly(webhook_setting::kURL))))),
        ByName(Rule(SettingRule::WebhookMethod, LoadsEmptyAs(kDefaultWebhookMethod, HiveOnly(webhook_setting::kMethod)))),
        ByName(Rule(SettingRule::OneLine, LoadsEmptyAs(kDefaultWebhookContentType, HiveOnly(webhook_setting::kContentType)))),
        Labelled("Web Hook Headers", ByName(Rule(SettingRule::HeaderLines, Secret(HiveOnly(webhook_setting::kHeaders))))),
        Labelled("Web Hook Body", ByName(HiveOnly(webhook_setting::kBody))),
        HiveOnly(kMetricsFileValue),
        // Push targets and the monitor's ping, read at each change and each check.
        OwnCommands(Secret(HiveOnly(kNotifyURLsValue))),
        OwnCommands(Secret(HiveOnly(kHealthCheckURLValue))),
        HiveOnly(kPublicIPChangeTimeValue),
        HiveOnly(kPublicIPv6ChangeTimeValue),
        // Read at start and on every reload (service/check_settings.h).
        Dword(check_setting::kOnNetworkChange, SettingKind::Boolean, "1"),
        Ranged(1, 1440, Dword(check_setting::kIntervalMinutes, SettingKind::Text, "30")),
    };
}();

// A number the table writes as text (a default, a bound), read at compile time.
constexpr std::uint32_t TableNumber(std::string_view text) {
    std::uint32_t value = 0;
    for (const char c : text) value = value * 10 + static_cast<std::uint32_t>(c - '0');
    return value;
}

// The number of value lines of a list (line 0 not counted): 21, 3 and 18.
constexpr int ValueLineCount(SettingsList list) {
    int count = 0;
    for (const SettingRow& row : kSettingsTable) count += row.LineIn(list).has_value();
    return count;
}

// The row carried on line `line` of `list`, or nullptr.
constexpr const SettingRow* RowAtLine(SettingsList list, int line) {
    for (const SettingRow& row : kSettingsTable)
        if (row.LineIn(list) == line) return &row;
    return nullptr;
}

// The number of settings carried by name.
constexpr int NamedSettingCount() {
    int count = 0;
    for (const SettingRow& row : kSettingsTable) count += row.byName;
    return count;
}

// The row named `name`, or nullptr.
constexpr const SettingRow* FindSetting(std::string_view name) {
    for (const SettingRow& row : kSettingsTable)
        if (row.name == name) return &row;
    return nullptr;
}

// The timer's interval when CheckIntervalMinutes is unset.
inline constexpr std::chrono::minutes kDefaultCheckInterval{
    TableNumber(FindSetting(check_setting::kIntervalMinutes)->loadsEmptyAs)};

// A row's name checked when the program is built: "EmailEnabled"_row does not compile unless a
// row of the table has that name.
consteval std::string_view operator""_row(const char* text, std::size_t size) {
    const std::string_view name(text, size);
#ifndef CORVANE_SANITIZED
    // (The sanitizers' checks make the table's walk no constant expression for GCC 12: the
    // normal build checks the names.)
    if (FindSetting(name) == nullptr) throw "no row of the settings table has this name";
#endif
    return name;
}

// The row of a record field, or nullptr.
const SettingRow* FindSetting(std::string TServiceSettings::*field);
const SettingRow* FindSetting(bool TServiceSettings::*field);

// Whether the registry value `name` holds a secret (compared ignoring ASCII case, as the hive
// compares value names).
bool IsSecretRegistryValue(std::string_view name);

// The record with every field at its initial value.
TServiceSettings InitialServiceSettings();

// What a save may judge a value by besides its row.
struct SettingContext {
    // The carriers in the table; 0 while there is none (not loaded yet, or not installed), and
    // then only the form of a position is judged.
    std::size_t providerCount = 0;
    // A refusal names the setting by its label, for a window that shows the labels; else by its
    // name, as corvanectl and the control port take it.
    bool byLabel = false;
};

// Why `text` can never be a working value of the row, or nothing when it can be one. The texts
// name the setting and never repeat a value of a secret one.
std::optional<std::string> RefusalOf(const SettingRow& row, std::string_view text, const SettingContext& context = {});

// A field as it travels in a list: booleans "-1" or "0", texts unchanged.
std::string SettingText(const TServiceSettings& settings, const SettingRow& row);
// Stores a list's text into a field: a boolean through the boolean reading rule (ConvertError,
// the field untouched), a text unchanged. A row outside the record is ignored.
void StoreSettingText(TServiceSettings& settings, const SettingRow& row, std::string_view text);

// The whole list: line 0 holds the number of value lines, then each value on its line.
StringList BuildList(const TServiceSettings& settings, SettingsList list);
// Reads the value lines of a list into a record, in line order. Throws at the first line that is
// missing (ListIndexError) or not a boolean where one belongs (ConvertError); the lines before it
// are stored. Line 0 is not read and lines past the last value are ignored.
void ReadList(const StringList& lines, SettingsList list, TServiceSettings& into);

// The table is consistent with itself: each list's lines are 1..n once each, SaveSettings line j
// is GetSettings line j + 3, each row names the field of its kind, a boolean starts as "0", a
// setting carried by name is stored and outside the record and the lists.
namespace settings_rows {
constexpr bool ListLinesAreDense(SettingsList list) {
    for (int line = 1; line <= ValueLineCount(list); ++line) {
        int seen = 0;
        for (const SettingRow& row : kSettingsTable) seen += row.LineIn(list) == line;
        if (seen != 1) return false;
    }
    return true;
}
constexpr bool RowsAreConsistent() {
    for (const SettingRow& row : kSettingsTable) {
        if (row.kind == SettingKind::Text && row.flag != nullptr) return false;
        if (row.kind == SettingKind::Boolean && (row.text != nullptr || (row.InRecord() && !row.loadsEmptyAs.empty())))
            return false;
        // A stored value has a name to be stored under.
        if (row.registryValue.empty() != (row.stored == StoredAs::Nothing)) return false;
        if (row.kind == SettingKind::Boolean && row.stored != StoredAs::Dword && row.rule != SettingRule::Boolean)
            return false;
        if (row.saveSettingsLine && (!row.getSettingsLine || *row.getSettingsLine != *row.saveSettingsLine + 3))
            return false;
        if (row.saveSettingsLine && (!row.InRecord() || row.registryValue.empty())) return false;
        // A setting goes by name or by line, from the hive, never held in the record.
        if (row.byName && (row.InRecord() || row.registryValue.empty() || row.getSettingsLine ||
                           row.updateStatusLine || row.saveSettingsLine))
            return false;
    }
    return true;
}
}  // namespace settings_rows
static_assert(settings_rows::ListLinesAreDense(SettingsList::GetSettings));
static_assert(settings_rows::ListLinesAreDense(SettingsList::UpdateStatus));
static_assert(settings_rows::ListLinesAreDense(SettingsList::SaveSettings));
static_assert(settings_rows::RowsAreConsistent());

}  // namespace corvane
