/*
 * Checks the settings table from three sides: what each row says, which string lists a field
 * travels in, and how a row is looked up. BuildList turns a TServiceSettings record into a
 * StringList whose entry 0 counts the lines after it, and ReadList takes such a list back into a
 * record. DistinctRecord and kGetSettingsReply hold the same settings in both forms, so a change
 * to one needs the matching change in the other. Rows of the record are compared by position, so a
 * reordered table fails here.
 */
#include "core/settings_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"

namespace corvane {
namespace {

// Every field filled through its own member, each with a value no other field has, so a row
// that names the wrong field or sits on the wrong line shows up in the lists.
TServiceSettings DistinctRecord() {
    TServiceSettings s;
    s.ComputerName = "host";
    s.PublicIPAddress = "203.0.113.7";
    s.LocalIPAddress = "10.0.0.2";
    s.EmailEnabled = true;
    s.SMSTextEnabled = false;
    s.RunProgramEnabled = true;
    s.FTPEnabled = false;
    s.EmailAddress = "a@example.com";
    s.SMTPServer = "smtp.example.com";
    s.SMTPPort = "587";
    s.SMTPUseSSL = false;
    s.SMTPAuthenticate = true;
    s.SMTPUsername = "mailuser";
    s.SMTPPassword = "mailpass";
    s.SMSTextPhoneNumber = "5555555555";
    s.SMSTextProvider = "2";
    s.RunProgramPath = "/usr/bin/true";
    s.FTPHost = "ftp.example.com";
    s.FTPUsername = "ftpuser";
    s.FTPPassword = "ftppass";
    s.HideSysTrayIcon = true;
    return s;
}

const StringList kGetSettingsReply{"21", "host", "203.0.113.7", "10.0.0.2", "-1", "0", "-1", "0",
                                   "a@example.com", "smtp.example.com", "587", "0", "-1", "mailuser",
                                   "mailpass", "5555555555", "2", "/usr/bin/true", "ftp.example.com",
                                   "ftpuser", "ftppass", "-1"};

TEST(SettingsTableTest, ListsCarryEachFieldOnItsLine) {
    const TServiceSettings s = DistinctRecord();
    EXPECT_EQ(BuildList(s, SettingsList::GetSettings), kGetSettingsReply);
    EXPECT_EQ(BuildList(s, SettingsList::UpdateStatus), (StringList{"3", "host", "203.0.113.7", "10.0.0.2"}));
    // SaveSettings leaves out the computer name and the two addresses, so the copy starts at entry
    // 4 and drops the old count with them. 21 - 3 = 18 lines remain, and line n of GetSettings
    // becomes line n - 3 here: HideSysTrayIcon moves from 21 to 18.
    StringList save(kGetSettingsReply.begin() + 4, kGetSettingsReply.end());
    save.insert(save.begin(), "18");
    EXPECT_EQ(BuildList(s, SettingsList::SaveSettings), save);
}

// What each row says besides its lines, written out as the stored files and peers know it.
struct ExpectedRow {
    std::string name;
    SettingKind kind;
    // Empty for ComputerName and LocalIPAddress, which travel in the lists but are not stored; a
    // later test expects StoredAs::Nothing for ComputerName.
    std::string registryValue;
    std::string initial;
    bool secret;
};

TEST(SettingsTableTest, RowsNameTheStoredValuesKindsAndSecrets) {
    using K = SettingKind;
    // The order is part of the expectation: entry i stands for table row i and for line i + 1 of
    // the GetSettings list.
    const std::vector<ExpectedRow> expected{
        {"ComputerName", K::Text, "", "", false},
        {"PublicIPAddress", K::Text, "PublicIPAddress", "", false},
        {"LocalIPAddress", K::Text, "", "", false},
        {"EmailEnabled", K::Boolean, "EmailEnabled", "0", false},
        {"SMSTextEnabled", K::Boolean, "SMSTextEnabled", "0", false},
        {"RunProgramEnabled", K::Boolean, "RunProgramEnabled", "0", false},
        {"FTPEnabled", K::Boolean, "FTPEnabled", "0", false},
        {"EmailAddress", K::Text, "EmailAddress", "", false},
        {"SMTPServer", K::Text, "SMTPServer", "", false},
        {"SMTPPort", K::Text, "SMTPPort", "", false},
        {"SMTPUseSSL", K::Boolean, "SMTPUseSSL", "0", false},
        {"SMTPAuthenticate", K::Boolean, "SMTPAuthenticate", "0", false},
        {"SMTPUsername", K::Text, "SMTPUsername", "", false},
        {"SMTPPassword", K::Text, "SMTPPassword", "", true},
        {"SMSTextPhoneNumber", K::Text, "SMSTextPhoneNumber", "", false},
        {"SMSTextProvider", K::Text, "SMSTextProvider", "-1", false},
        {"RunProgramPath", K::Text, "RunProgramPath", "", false},
        {"FTPHost", K::Text, "FTPHost", "", false},
        {"FTPUsername", K::Text, "FTPUsername", "", false},
        {"FTPPassword", K::Text, "FTPPassword", "", true},
        {"HideSysTrayIcon", K::Boolean, "HideSysTrayIcon", "0", false},
    };
    // Rows past these are opt-in settings that no list carries.
    ASSERT_GE(kSettingsTable.size(), expected.size());
    // The size is asserted first because the loop indexes the table by the length of the expected
    // list; with a shorter table it would read past the end.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const SettingRow& row = kSettingsTable[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(row.name, expected[i].name);
        EXPECT_EQ(row.kind, expected[i].kind);
        EXPECT_EQ(row.registryValue, expected[i].registryValue);
        EXPECT_EQ(row.initial, expected[i].initial);
        EXPECT_EQ(row.IsSecret(), expected[i].secret);
        // Separate from the initial text: a new record has "-1" for SMSTextProvider, while "25"
        // belongs to SMTPPort as the text an empty stored value loads as.
        EXPECT_EQ(row.loadsEmptyAs, row.name == "SMTPPort" ? "25" : "");
        // Line numbers start at 1 since entry 0 holds the count. That leaves 0 free to mean that a
        // row is not in a list, which the next loop relies on.
        EXPECT_EQ(row.getSettingsLine, static_cast<int>(i) + 1);
    }
    // A new setting goes after the record's rows and keeps its three line numbers at 0. A number
    // there would lengthen a list and change its count, and the peer reads fields by line.
    for (std::size_t i = expected.size(); i < kSettingsTable.size(); ++i) {
        EXPECT_FALSE(kSettingsTable[i].getSettingsLine || kSettingsTable[i].updateStatusLine ||
                     kSettingsTable[i].saveSettingsLine)
            << kSettingsTable[i].name << ": the three lists keep their shape";
    }
}

TEST(SettingsTableTest, SettingsCarriedByNameAndTheHiveOnlyOnes) {
    struct Expected {
        std::string_view name;
        SettingKind kind;
        bool secret;
        std::string_view loadsEmptyAs;
    };
    using K = SettingKind;
    const std::vector<Expected> byName{
        {"WebhookEnabled", K::Boolean, false, ""},
        {"WebhookURL", K::Text, true, ""},
        {"WebhookMethod", K::Text, false, "POST"},
        {"WebhookContentType", K::Text, false, "text/plain; charset=utf-8"},
        {"WebhookHeaders", K::Text, true, ""},
        {"WebhookBody", K::Text, false, ""},
    };
    // Collects the marked rows in table order, so the comparison below checks their order as well
    // as their content. The pointers refer to the table itself, not to copies.
    std::vector<const SettingRow*> rows;
    for (const SettingRow& row : kSettingsTable)
        if (row.byName) rows.push_back(&row);
    ASSERT_EQ(rows.size(), byName.size());
    // The count must agree with the rows that carry the byName mark, so marking another row means
    // extending this list too.
    EXPECT_EQ(NamedSettingCount(), static_cast<int>(byName.size()));
    for (std::size_t i = 0; i < byName.size(); ++i) {
        SCOPED_TRACE(byName[i].name);
        EXPECT_EQ(rows[i]->name, byName[i].name);
        EXPECT_EQ(rows[i]->registryValue, byName[i].name);
        EXPECT_EQ(rows[i]->kind, byName[i].kind);
        EXPECT_EQ(rows[i]->IsSecret(), byName[i].secret);
        EXPECT_EQ(rows[i]->loadsEmptyAs, byName[i].loadsEmptyAs);
        // These settings have no place in TServiceSettings, so the record and its lists stay
        // unchanged when one is added.
        EXPECT_FALSE(rows[i]->InRecord());
    }
    // Spelled in other cases than the table uses, because the secret check has to recognise a
    // value name whatever its case.
    for (const char* name : {"webhookurl", "WEBHOOKHEADERS"}) EXPECT_TRUE(IsSecretRegistryValue(name)) << name;
    // The metrics file is stored, but never carried by name or in a list.
    const SettingRow* metrics = FindSetting("MetricsFile");
    // An assertion rather than an expectation: the lines below dereference the pointer, and
    // FindSetting gives null for a name it does not know.
    ASSERT_NE(metrics, nullptr);
    EXPECT_EQ(metrics->registryValue, "MetricsFile");
    EXPECT_FALSE(metrics->byName || metrics->IsSecret() || metrics->InRecord());
}

// The values read from the hive where they are used, with how each is stored and what an unset
// one means.
TEST(SettingsTableTest, HiveOnlyValuesHaveTheirStoredTypeAndDefault) {
    struct Expected {
        std::string_view name;
        StoredAs stored;
        std::string_view unset;
    };
    // Each row is found by name, so neither the order here nor the position in the table matters.
    const std::vector<Expected> expected{
        {"PublicIPLookupURL", StoredAs::Text, "https://api.ipify.org/"},
        {"PublicIPLookupStrict", StoredAs::Dword, "0"},
        {"WatchPublicIPv6", StoredAs::Dword, ""},
        {"PublicIPv6LookupURL", StoredAs::Text, "https://api6.ipify.org/"},
        {"SMTPAllowPlainLogin", StoredAs::Dword, "0"},
        {"WebhookEnabled", StoredAs::BooleanText, ""},
        {"WebhookURL", StoredAs::Protected, ""},
        {"NotifyURLs", StoredAs::Protected, ""},
        {"HealthCheckURL", StoredAs::Protected, ""},
        {"CheckOnNetworkChange", StoredAs::Dword, "1"},
        {"CheckIntervalMinutes", StoredAs::Dword, "30"},
        {"MetricsFile", StoredAs::Text, ""},
        {"PublicIPSources", StoredAs::Text, ""},
        {"PublicIPQuorum", StoredAs::Dword, "2"},
        {"RouterPollSeconds", StoredAs::Dword, "60"},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const SettingRow* row = FindSetting(e.name);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->registryValue, e.name);
        EXPECT_EQ(row->stored, e.stored);
        // The default is kept as text even for a Dword row: CheckIntervalMinutes is stored as a
        // number but its default is compared as "30".
        EXPECT_EQ(row->loadsEmptyAs, e.unset);
        EXPECT_FALSE(row->LoadedAtStart()) << "read where it is used, not at start";
    }
    EXPECT_EQ(FindSetting("SMTPPassword")->stored, StoredAs::Protected);
    EXPECT_EQ(FindSetting("EmailEnabled")->stored, StoredAs::BooleanText);
    EXPECT_EQ(FindSetting("ComputerName")->stored, StoredAs::Nothing);
    EXPECT_TRUE(FindSetting("NotifyURLs")->ownCommands);
}

TEST(SettingsTableTest, InitialRecord) {
    EXPECT_EQ(BuildList(InitialServiceSettings(), SettingsList::GetSettings),
              (StringList{"21", "", "", "", "0", "0", "0", "0", "", "", "", "0", "0", "", "", "", "-1", "", "", "",
                          "", "0"}));
}

TEST(SettingsTableTest, ReadingAListFillsTheRecordByTheBooleanRule) {
    // Works on a copy, since the shared reply also serves as the expectation of another test.
    StringList reply = kGetSettingsReply;
    reply[5] = "True";   // SMSTextEnabled
    reply[21] = "0";     // HideSysTrayIcon
    TServiceSettings s;
    ReadList(reply, SettingsList::GetSettings, s);
    TServiceSettings expected = DistinctRecord();
    expected.SMSTextEnabled = true;
    expected.HideSysTrayIcon = false;
    // Comparing the two records as lists covers each field that the reply carries. It also shows
    // that the spelling is not kept: "True" was read, and "-1" is written back.
    EXPECT_EQ(BuildList(s, SettingsList::GetSettings), BuildList(expected, SettingsList::GetSettings));
}

struct BadList {
    const char* what;
    StringList lines;
    // Must be lower than the number of the bad line, as that line leaves its field untouched.
    int storedUpTo;  // the last line stored before the error
};

TEST(SettingsTableTest, ReadingStopsAtTheFirstBadLineKeepingTheLinesBefore) {
    StringList badBoolean = BuildList(DistinctRecord(), SettingsList::SaveSettings);
    badBoolean[8] = "yes";   // SMTPUseSSL
    StringList shortList = BuildList(DistinctRecord(), SettingsList::SaveSettings);
    shortList.resize(11);
    const std::vector<BadList> cases{{"a boolean that is no boolean", badBoolean, 7},
                                     {"a list cut after line 10", shortList, 10}};
    for (const BadList& c : cases) {
        SCOPED_TRACE(c.what);
        TServiceSettings s = InitialServiceSettings();
        // The record is changed in place and not rolled back, so a caller that catches the error
        // holds a mix of new and old fields.
        EXPECT_THROW(ReadList(c.lines, SettingsList::SaveSettings, s), CorvaneError);
        const StringList after = BuildList(s, SettingsList::SaveSettings);
        const StringList initial = BuildList(InitialServiceSettings(), SettingsList::SaveSettings);
        // The lines after the error must still show the initial record. The short list is indexed
        // only up to storedUpTo, so the missing entries are not touched.
        for (int line = 1; line <= 18; ++line)
            EXPECT_EQ(after[line], line <= c.storedUpTo ? c.lines[line] : initial[line]) << "line " << line;
    }
}

TEST(SettingsTableTest, SecretsAndLookups) {
    for (const char* name : {"SMTPPassword", "ftppassword", "FTPPASSWORD"}) EXPECT_TRUE(IsSecretRegistryValue(name)) << name;
    // "SMTPPasswor" is one letter short: the whole name has to match, not a beginning of it.
    for (const char* name : {"SMTPUsername", "SMTPPasswor", ""}) EXPECT_FALSE(IsSecretRegistryValue(name)) << name;
    // A row can also be found through a pointer to its record member, for text and boolean members
    // alike.
    EXPECT_EQ(FindSetting(&TServiceSettings::SMTPPort)->name, "SMTPPort");
    EXPECT_EQ(FindSetting(&TServiceSettings::HideSysTrayIcon)->saveSettingsLine, 18);
    EXPECT_EQ(FindSetting("SMSTextProvider")->saveSettingsLine, 13);
    EXPECT_EQ(FindSetting("NoSuchSetting"), nullptr);
}

}  // namespace
}  // namespace corvane
