/*
 * Tests the path of the settings between three places: the line list a client sends or receives,
 * the SettingsRecord in memory and the settings key in the hive. ReadSettingsFromRegistry fills
 * the record from the hive, ApplySettingsList takes a request into both, and BuildSettingsList and
 * BuildStatusList turn the record into replies. Loads and saves go value by value and stop at the
 * first error, keeping what was done before it, so many tests check both sides of the stopping
 * point. The last tests cover a locked hive and concurrent access.
 */
#include "service/settings_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "platform/host_lookup.h"
#include "support/test_support.h"

namespace corvane {
namespace {

// The 18 value names in SaveSettings order, and the lines that hold booleans (the table's
// own test holds them against the wire).
const std::vector<std::string> kNames = test::SaveSettingsValueNames();
const std::set<int> kBooleanLines = [] {
    std::set<int> lines;
    for (int j = 1; j <= 18; ++j)
        if (RowAtLine(SettingsList::SaveSettings, j)->kind == SettingKind::Boolean) lines.insert(j);
    return lines;
}();

StringList Request() {
    return {"18", "-1", "0", "-1", "0", "me@example.com, you@example.com", "smtp.example.com", "587", "-1", "-1",
            "mailuser", "p|a,s\"s word", "5555555555", "3", "/usr/bin/true", "ftp.example.com", "ftpuser",
            "ftp pass", "0"};
}

// The same request with every text changed and every boolean flipped.
StringList OtherRequest() {
    StringList list = Request();
    for (int j = 1; j <= 18; ++j)
        list[j] = kBooleanLines.count(j) ? (list[j] == "-1" ? "0" : "-1") : list[j] + "-other";
    return list;
}

// Members are initialised in the order they are declared, and each builds on earlier ones: the
// directory, the file in it, the hive, the protector whose key path comes from the file, and the
// storage made of both. Moving one up would use a member that is not built yet.
class SettingsStoreTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::filesystem::path file = dir / "registry.db";
    Hive hive{file};
    DataProtector protector{MachineKeyPathFor(file)};
    SettingsStorage storage{hive, protector};
    SettingsRecord record;

    void Put(const std::string& name, const std::string& text, ValueType type = ValueType::REG_SZ) {
        hive.WriteValue(kSettingsKey, name, type, StringValueData(text));
    }
    // Returns a marker for a missing value, so that a test can tell "not written" from "written as
    // empty text".
    std::string StoredText(const std::string& name) {
        auto value = hive.ReadValue(kSettingsKey, name);
        return value ? StringFromValueData(value->data) : "<missing>";
    }
    // Loads into a new record, so that what it returns comes from the hive and not from fields the
    // test's own record already had.
    TServiceSettings Reloaded() {
        SettingsRecord fresh;
        ReadSettingsFromRegistry(fresh, storage);
        return fresh.Snapshot();
    }
};

TEST_F(SettingsStoreTest, InitialRecordBeforeAnyLoad) {
    StringList list = BuildSettingsList(record);
    ASSERT_EQ(list.size(), 22u);
    EXPECT_EQ(list[0], "21");
    for (int k : {4, 5, 6, 7, 11, 12, 21}) EXPECT_EQ(list[k], "0") << k;
    EXPECT_EQ(list[10], "");
    // The provider starts as "-1". The next test shows that a load replaces it with an empty text
    // when the value is missing.
    EXPECT_EQ(list[16], "-1");
}

TEST_F(SettingsStoreTest, EmptyKeyLoadsDefaults) {
    ReadSettingsFromRegistry(record, storage);
    EXPECT_TRUE(hive.KeyExists(kSettingsKey)) << "the load creates the key";
    StringList list = BuildSettingsList(record);
    for (int k : {4, 5, 6, 7, 11, 12, 21}) EXPECT_EQ(list[k], "0") << k;
    // The port is the one text here with a default of its own: 25 stands in for a value that is
    // missing or empty.
    EXPECT_EQ(list[10], "25");
    EXPECT_EQ(list[16], "") << "a missing provider value reads as the empty text";
    for (int k : {2, 8, 9, 13, 14, 15, 17, 18, 19, 20}) EXPECT_EQ(list[k], "") << k;
}

struct StoredBoolean {
    std::optional<std::string> stored;  // nullopt: no value at all
    bool expected;                      // the record's field starts out true
    friend void PrintTo(const StoredBoolean& c, std::ostream* os) { *os << '[' << c.stored.value_or("<none>") << ']'; }
};

class StoredBooleanTest : public SettingsStoreTest, public ::testing::WithParamInterface<StoredBoolean> {};

TEST_P(StoredBooleanTest, ReadsByTheBooleanRule) {
    if (GetParam().stored) Put("SMTPUseSSL", *GetParam().stored);
    // An empty or missing value leaves the field as it is. Starting from true makes that visible,
    // since from false it would look the same as a reset.
    record.Set(&TServiceSettings::SMTPUseSSL, true);
    ReadSettingsFromRegistry(record, storage);
    EXPECT_EQ(record.Get(&TServiceSettings::SMTPUseSSL), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, StoredBooleanTest,
                         ::testing::Values(StoredBoolean{"True", true}, StoredBoolean{"1", true},
                                           StoredBoolean{"-1", true}, StoredBoolean{"0", false},
                                           StoredBoolean{"false", false}, StoredBoolean{"FALSE", false},
                                           StoredBoolean{"", true}, StoredBoolean{std::nullopt, true}));

TEST_F(SettingsStoreTest, BadBooleanStopsTheLoadKeepingEarlierValues) {
    Put("PublicIPAddress", "1.2.3.4");
    Put("EmailEnabled", "-1");
    Put("SMSTextEnabled", "yes");
    Put("EmailAddress", "a@b.com");
    Put("SMSTextProvider", "2");
    try {
        ReadSettingsFromRegistry(record, storage);
        ADD_FAILURE() << "loaded a boolean \"yes\"";
    } catch (const ConvertError& e) {
        EXPECT_STREQ(e.what(), "'yes' is not a valid boolean value");
    }
    TServiceSettings s = record.Snapshot();
    EXPECT_EQ(s.PublicIPAddress, "1.2.3.4");
    EXPECT_TRUE(s.EmailEnabled);
    // This is the field whose text was refused. It and the later ones keep their initial state,
    // although the hive holds an address and the provider "2".
    EXPECT_FALSE(s.SMSTextEnabled);
    EXPECT_EQ(s.EmailAddress, "");
    EXPECT_EQ(s.SMTPPort, "") << "the port default comes only with a whole load";
    EXPECT_EQ(s.SMSTextProvider, "-1");
}

struct WrongType {
    std::string name;
    ValueType type;
    friend void PrintTo(const WrongType& c, std::ostream* os) { *os << c.name << ' ' << ValueTypeName(c.type); }
};

class WrongTypeTest : public SettingsStoreTest, public ::testing::WithParamInterface<WrongType> {};

// Puts one value of a wrong type between two good ones. For the password the table uses REG_DWORD
// and not REG_BINARY, because binary data is the normal stored form of a password.
TEST_P(WrongTypeTest, StopsTheLoadWithARegistryError) {
    Put("PublicIPAddress", "1.2.3.4");
    hive.WriteValue(kSettingsKey, GetParam().name, GetParam().type, std::string("\x01\0\0\0", 4));
    Put("HideSysTrayIcon", "-1");
    try {
        ReadSettingsFromRegistry(record, storage);
        ADD_FAILURE() << "loaded " << GetParam().name << " of type " << ValueTypeName(GetParam().type);
    } catch (const RegistryError& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid data type for '" + GetParam().name + "'");
    }
    EXPECT_EQ(record.Get(&TServiceSettings::PublicIPAddress), "1.2.3.4");
    // The hive holds "-1" for this value, so false means that the load never got as far as reading
    // it.
    EXPECT_FALSE(record.Get(&TServiceSettings::HideSysTrayIcon));
}

INSTANTIATE_TEST_SUITE_P(Values, WrongTypeTest,
                         ::testing::Values(WrongType{"SMTPServer", ValueType::REG_DWORD},
                                           WrongType{"EmailAddress", ValueType::REG_BINARY},
                                           WrongType{"EmailEnabled", ValueType::REG_DWORD},
                                           WrongType{"SMTPPassword", ValueType::REG_DWORD},
                                           WrongType{"SMSTextProvider", ValueType::REG_MULTI_SZ}));

TEST_F(SettingsStoreTest, StringValuesAreTakenUnexpandedAndCutAtNul) {
    hive.WriteValue(kSettingsKey, "RunProgramPath", ValueType::REG_EXPAND_SZ, StringValueData("%ProgramFiles%\\x.exe"));
    // Nine bytes: "host", a NUL and "junk". The explicit length keeps the part after the NUL in
    // the stored data, so the cut has to happen on reading.
    hive.WriteValue(kSettingsKey, "SMTPServer", ValueType::REG_SZ, std::string("host\0junk", 9));
    hive.WriteValue(kSettingsKey, "FTPHost", ValueType::REG_SZ, "");
    ReadSettingsFromRegistry(record, storage);
    EXPECT_EQ(record.Get(&TServiceSettings::RunProgramPath), "%ProgramFiles%\\x.exe");
    EXPECT_EQ(record.Get(&TServiceSettings::SMTPServer), "host");
    EXPECT_EQ(record.Get(&TServiceSettings::FTPHost), "");
}

TEST_F(SettingsStoreTest, SaveThenGetSettingsGivesTheRequestBack) {
    record.Set(&TServiceSettings::ComputerName, std::string("box"));
    record.Set(&TServiceSettings::PublicIPAddress, std::string("1.2.3.4"));
    StringList request = Request();
    request[1] = "True";  // booleans in other forms come back as "-1"
    request[3] = "1";
    request[9] = "false";
    ApplySettingsList(record, storage, request);
    StringList reply = BuildSettingsList(record);
    ASSERT_EQ(reply.size(), 22u);
    EXPECT_EQ(reply[1], "box");
    EXPECT_EQ(reply[2], "1.2.3.4");
    // Compares each request line with its place in the reply. A boolean is kept as true or false
    // in the record, so its reply is "-1" or "0" whatever form was sent, while texts come back
    // unchanged.
    for (int j = 1; j <= 18; ++j) {
        std::string expected = request[j];
        if (expected == "True" || expected == "1") expected = "-1";
        if (expected == "false") expected = "0";
        EXPECT_EQ(reply[j + 3], expected) << "line " << j;
    }
    // The registry keeps the sender's form; the passwords are protected.
    EXPECT_EQ(StoredText("EmailEnabled"), "True");
    EXPECT_EQ(StoredText("RunProgramEnabled"), "1");
    EXPECT_EQ(StoredText("SMTPPort"), "587");
    EXPECT_EQ(StoredText("PublicIPAddress"), "<missing>") << "the save never writes the public address";
    EXPECT_EQ(hive.ReadValue(kSettingsKey, "SMTPPassword")->type, ValueType::REG_BINARY);
    // A fresh load reads everything back.
    TServiceSettings again = Reloaded();
    EXPECT_TRUE(again.EmailEnabled);
    EXPECT_TRUE(again.RunProgramEnabled);
    EXPECT_FALSE(again.SMTPAuthenticate);
    EXPECT_EQ(again.SMTPPassword, "p|a,s\"s word");
    EXPECT_EQ(again.FTPPassword, "ftp pass");
    EXPECT_EQ(again.SMSTextProvider, "3");
    EXPECT_EQ(again.EmailAddress, "me@example.com, you@example.com");
}

TEST_F(SettingsStoreTest, EmptyPortStaysEmptyUntilTheNextLoad) {
    StringList request = Request();
    request[7] = "";
    ApplySettingsList(record, storage, request);
    // The save takes the empty port literally, in the record and in the hive; 25 is filled in by a
    // load, which is why the fresh record differs from this one.
    EXPECT_EQ(BuildSettingsList(record)[10], "");
    EXPECT_EQ(StoredText("SMTPPort"), "");
    EXPECT_EQ(Reloaded().SMTPPort, "25");
}

TEST_F(SettingsStoreTest, BadBooleanLineStopsTheApplyThere) {
    ApplySettingsList(record, storage, Request());
    StringList next = OtherRequest();
    next[8] = "yes";
    try {
        ApplySettingsList(record, storage, next);
        ADD_FAILURE() << "applied a boolean \"yes\"";
    } catch (const ConvertError& e) {
        EXPECT_STREQ(e.what(), "'yes' is not a valid boolean value");
    }
    StringList reply = BuildSettingsList(record);
    StringList before = Request();
    for (int j = 1; j <= 18; ++j) {
        const StringList& expected = j < 8 ? next : before;
        std::string want = expected[j];
        EXPECT_EQ(reply[j + 3], want) << "record line " << j;
        // Passwords are stored as protected bytes, so their data cannot be compared with the text
        // of the request.
        if (kNames[j - 1].find("Password") == std::string::npos) {
            EXPECT_EQ(StoredText(kNames[j - 1]), want) << "registry line " << j;
        }
    }
}

TEST_F(SettingsStoreTest, EmptyTextAtABooleanLineIsAnError) {
    StringList request = Request();
    request[2] = "";
    EXPECT_THROW(ApplySettingsList(record, storage, request), ConvertError);
    EXPECT_TRUE(record.Get(&TServiceSettings::EmailEnabled));
    // The text is converted before it is written, so a refused line leaves no trace in the hive.
    EXPECT_EQ(StoredText("SMSTextEnabled"), "<missing>");
}

TEST_F(SettingsStoreTest, ShortListAppliesTheLinesItHas) {
    StringList request = Request();
    request.resize(5);  // line 0 and lines 1 to 4
    try {
        ApplySettingsList(record, storage, request);
        ADD_FAILURE() << "applied a 5-line list";
    } catch (const ListIndexError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (5)");
    }
    TServiceSettings s = record.Snapshot();
    EXPECT_TRUE(s.EmailEnabled);
    EXPECT_TRUE(s.RunProgramEnabled);
    EXPECT_EQ(s.EmailAddress, "");
    EXPECT_EQ(StoredText("FTPEnabled"), "0");
    EXPECT_EQ(StoredText("EmailAddress"), "<missing>");
    EXPECT_THROW(ApplySettingsList(record, storage, {}), ListIndexError);
}

TEST_F(SettingsStoreTest, LinesAfterLine18AreIgnored) {
    StringList request = Request();
    request.push_back("extra");
    request.push_back("-1");
    ApplySettingsList(record, storage, request);
    EXPECT_FALSE(record.Get(&TServiceSettings::HideSysTrayIcon));
}

TEST_F(SettingsStoreTest, PasswordsAreStoredProtected) {
    ApplySettingsList(record, storage, Request());
    for (const char* name : {"SMTPPassword", "FTPPassword"}) {
        auto value = hive.ReadValue(kSettingsKey, name);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->type, ValueType::REG_BINARY) << name;
        // "word" and "pass" are pieces of the two test passwords, so finding either in the data
        // would mean that the text was stored readable.
        EXPECT_EQ(value->data.find("word"), std::string::npos) << name;
        EXPECT_EQ(value->data.find("pass"), std::string::npos) << name;
    }
    EXPECT_EQ(test::ReadFile(file).find("ftp pass"), std::string::npos);
}

// A password stored as plain text is still accepted by a load. It is not rewritten then; it
// becomes binary data when a client sends it back in a save, as the lines copied from the reply do
// here.
TEST_F(SettingsStoreTest, PlainPasswordIsReadAndProtectedAtTheNextSave) {
    Put("SMTPPassword", "plain old");
    hive.WriteValue(kSettingsKey, "FTPPassword", ValueType::REG_EXPAND_SZ, StringValueData("ftp %plain%"));
    ReadSettingsFromRegistry(record, storage);
    StringList reply = BuildSettingsList(record);
    EXPECT_EQ(reply[14], "plain old");
    EXPECT_EQ(reply[20], "ftp %plain%");
    StringList request = Request();
    request[11] = reply[14];
    request[17] = reply[20];
    ApplySettingsList(record, storage, request);
    EXPECT_EQ(hive.ReadValue(kSettingsKey, "SMTPPassword")->type, ValueType::REG_BINARY);
    EXPECT_EQ(hive.ReadValue(kSettingsKey, "FTPPassword")->type, ValueType::REG_BINARY);
    EXPECT_EQ(Reloaded().SMTPPassword, "plain old");
    EXPECT_EQ(Reloaded().FTPPassword, "ftp %plain%");
}

TEST_F(SettingsStoreTest, PasswordThatCannotBeDecryptedReadsEmpty) {
    ApplySettingsList(record, storage, Request());
    // The hive moved to a machine with another key.
    std::filesystem::remove(MachineKeyPathFor(file));
    // Protect creates a new key file in place of the removed one. Reloaded() still uses the
    // fixture's protector, which has already worked with the old key, so the test also requires
    // that object to go by the file as it is now.
    DataProtector(MachineKeyPathFor(file)).Protect("makes a new key");
    TServiceSettings s = Reloaded();
    EXPECT_EQ(s.SMTPPassword, "");
    EXPECT_EQ(s.FTPPassword, "");
    EXPECT_EQ(s.SMTPUsername, "mailuser") << "the rest of the load goes on";
    // Damaged data reads empty too.
    hive.WriteValue(kSettingsKey, "SMTPPassword", ValueType::REG_BINARY, "short");
    EXPECT_EQ(Reloaded().SMTPPassword, "");
}

TEST_F(SettingsStoreTest, WriteSettingValueWritesRegSz) {
    WriteSettingValue(storage, "PublicIPAddress", "5.6.7.8\n");
    auto value = hive.ReadValue(kSettingsKey, "PublicIPAddress");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, ValueType::REG_SZ);
    // Nine bytes: seven characters, the line break and the closing NUL. The text is stored as
    // given, without trimming.
    EXPECT_EQ(value->data, std::string("5.6.7.8\n\0", 9));
}

// Another process holds the hive's write lock for the length of the test.
class LockedHiveTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::filesystem::path file = dir / "registry.db";
    sqlite3* other = nullptr;

    // Opens a second connection and leaves its transaction open, which keeps other connections
    // from writing until TearDown rolls it back. The hive file has to exist before this, since the
    // tests then open it with OpenExisting.
    void Lock() {
        ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // Runs before the fixture's members are destroyed, so the connection is closed by the time the
    // directory goes away. The pointer is still null if Lock() was not called.
    void TearDown() override {
        if (other) {
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        }
    }
};

TEST_F(LockedHiveTest, KeyThatCannotBeCreatedIsSilent) {
    { Hive create(file); }
    Lock();
    // The short wait of 50 ms makes a refused write come back quickly instead of holding up the
    // test.
    Hive hive(file, Hive::Mode::OpenExisting, std::chrono::milliseconds(50));
    DataProtector protector(MachineKeyPathFor(file));
    SettingsStorage storage{hive, protector};
    SettingsRecord record;
    EXPECT_NO_THROW(ReadSettingsFromRegistry(record, storage));
    // The load gave up before reading anything, so the record is in its initial state: provider
    // "-1", and a port that is empty rather than 25.
    EXPECT_EQ(record.Get(&TServiceSettings::SMSTextProvider), "-1");
    EXPECT_EQ(record.Get(&TServiceSettings::SMTPPort), "");
    EXPECT_NO_THROW(WriteSettingValue(storage, "PublicIPAddress", "1.2.3.4"));
}

TEST_F(LockedHiveTest, RefusedWriteStopsTheApply) {
    {
        Hive create(file);
        // With the key in place, the failure moves from creating the key, which is passed over in
        // silence, to writing the value, which throws.
        create.CreateKey(kSettingsKey);
    }
    Lock();
    Hive hive(file, Hive::Mode::OpenExisting, std::chrono::milliseconds(50));
    DataProtector protector(MachineKeyPathFor(file));
    SettingsStorage storage{hive, protector};
    SettingsRecord record;
    EXPECT_THROW(WriteSettingValue(storage, "PublicIPAddress", "1.2.3.4"), RegistryError);
    EXPECT_THROW(ApplySettingsList(record, storage, Request()), RegistryError);
    EXPECT_FALSE(record.Get(&TServiceSettings::EmailEnabled)) << "the refused position stays untouched";
}

TEST_F(SettingsStoreTest, StatusRefreshesNameAndLocalAddressOnly) {
    record.Set(&TServiceSettings::ComputerName, std::string("old name"));
    record.Set(&TServiceSettings::LocalIPAddress, std::string("0.0.0.0"));
    record.Set(&TServiceSettings::PublicIPAddress, std::string("9.9.9.9"));
    // Building the status also stores the fresh name and local address in the record, so the call
    // changes what later replies contain. The public address is passed on as the record has it.
    StringList status = BuildStatusList(record);
    EXPECT_EQ(status, (StringList{"3", LookupComputerName(), "9.9.9.9", LookupLocalIPAddress()}));
    EXPECT_EQ(record.Get(&TServiceSettings::ComputerName), LookupComputerName());
    EXPECT_EQ(record.Get(&TServiceSettings::LocalIPAddress), LookupLocalIPAddress());
}

// Saves, status requests, replies and the alerts' field access all at once: every field a
// reader sees is one whole value that some writer stored.
TEST_F(SettingsStoreTest, ConcurrentReadersNeverSeeTornText) {
    // Adds 3000 characters to each text line, so that copying one takes long enough for an
    // unguarded reader to catch it half written. Booleans stay as they are, since a suffix would
    // make them invalid.
    auto longer = [](StringList list, char fill) {
        for (int j = 1; j <= 18; ++j)
            if (!kBooleanLines.count(j)) list[j] += std::string(3000, fill);
        return list;
    };
    const StringList a = longer(Request(), 'a');
    const StringList b = longer(OtherRequest(), 'b');
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<long> replies{0};

    std::vector<std::thread> threads;
    for (const StringList* list : {&a, &b}) {
        // The pointer is captured by value because the loop variable changes with the next round
        // while the thread is still running; the lists it points to outlive the threads.
        threads.emplace_back([&, list] {
            for (int i = 0; i < 3; ++i) ApplySettingsList(record, storage, *list);
        });
    }
    threads.emplace_back([&] {  // the alerts rewrite the address without spaces
        while (!done) {
            // Reading and writing back are two separate steps, so a save can come between them.
            // The check below allows for that by accepting the address of either writer, with or
            // without its spaces.
            record.Set(&TServiceSettings::EmailAddress, RemoveSpaces(record.Get(&TServiceSettings::EmailAddress)));
            BuildStatusList(record);
        }
    });
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&] {
            while (!done) {
                StringList reply = BuildSettingsList(record);
                ++replies;
                for (int j = 1; j <= 18; ++j) {
                    const std::string& got = reply[j + 3];
                    bool whole = got == a[j] || got == b[j] || got == Request()[j] ||
                                 (kBooleanLines.count(j) && (got == "0" || got == "-1")) ||
                                 (j == 5 && (got == RemoveSpaces(a[j]) || got == RemoveSpaces(b[j]))) ||
                                 (j == 13 && got == "-1") || got.empty();
                    if (!whole) ++torn;
                }
            }
        });
    }
    // Threads 0 and 1 are the writers, because they were started first. They are joined before
    // done is set, so that the others keep reading for as long as there are saves.
    threads[0].join();
    threads[1].join();
    done = true;
    for (std::size_t i = 2; i < threads.size(); ++i) threads[i].join();
    EXPECT_EQ(torn.load(), 0);
    // Without at least one reply, a count of zero torn lines would prove nothing.
    EXPECT_GT(replies.load(), 0);
}

}  // namespace
}  // namespace corvane
