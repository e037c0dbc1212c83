// The admin tool, run as a real process against a temporary hive.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <string>
#include <vector>

#include "platform/data_protection.h"
#include "platform/registry.h"
#include "service/settings_store.h"
#include "support/test_support.h"

namespace corvane {
namespace {

// Holds one finished run. Error messages are looked up in the same string as normal output, so an
// exact comparison of output also shows that nothing else was printed.
struct Result {
    int code;
    std::string output;
};

// Every test gets its own temporary folder and its own hive path, so no test sees values left by
// another. Later checks inside one test do build on its earlier runs.
class CorvaneRegTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // Only the path is set here; the hive itself appears when a test first writes to it. The
    // member must stay below dir, because members are initialised in the order of their
    // declaration and this one reads dir.
    std::filesystem::path hive = dir / "var" / "registry.db";

    // Starts the built binary as a child process and waits for its exit code and text. Pass false
    // for withHiveOption when the arguments carry their own hive option or when the command line
    // should have none.
    Result Run(std::vector<std::string> args, bool withHiveOption = true) {
        std::vector<std::string> command{(test::BinDir() / "corvane-reg").string()};
        if (withHiveOption) {
            command.push_back("--hive");
            command.push_back(hive.string());
        }
        // The caller's arguments come after the hive option, so a case can decide how the command
        // line ends. The case that ends in a bare --hive depends on this.
        command.insert(command.end(), args.begin(), args.end());
        Result r{};
        // The environment names a different file from the one in --hive. A run that ignored the
        // option would work on unused.db, and the checks on the real hive path would fail.
        r.code = test::RunCommand(command, &r.output, {{"CORVANE_REGISTRY", (dir / "unused.db").string()}});
        return r;
    }
};

// Values are written under two spellings of one key, with and without HKLM, and are then read back
// through the tool and through the Hive class.
TEST_F(CorvaneRegTest, SetAndQueryEveryType) {
    EXPECT_EQ(Run({"set", "SOFTWARE\\Corvane", "PublicIPLookupURL", "REG_SZ", "http://127.0.0.1:8080/getIP3.php"}).code, 0);
    EXPECT_EQ(Run({"set", "HKLM\\SOFTWARE\\Corvane", "Path", "REG_EXPAND_SZ", "%HOME%/x"}).code, 0);
    // Hex digits are accepted in either case and come back in upper case: 00ff10Ab is printed as
    // 00FF10AB.
    EXPECT_EQ(Run({"set", "SOFTWARE\\Corvane", "Blob", "REG_BINARY", "00ff10Ab"}).code, 0);
    // Decimal input is printed in hex: 25 is 16 + 9, so the query shows 0x19.
    EXPECT_EQ(Run({"set", "SOFTWARE\\Corvane", "Port", "REG_DWORD", "25"}).code, 0);
    // The largest value that fits in 32 bits. The failure cases further down try 4294967296, the
    // first one that does not.
    EXPECT_EQ(Run({"set", "SOFTWARE\\Corvane", "Mask", "REG_DWORD", "0xFFFFFFFF"}).code, 0);
    EXPECT_EQ(Run({"set", "SOFTWARE\\Corvane", "EmailEnabled", "REG_SZ", "-1"}).code, 0) << "data may start with -";
    // The key is given in lower case and without HKLM, yet the query must find everything written
    // above, so neither the case nor the prefix distinguishes keys.
    Result all = Run({"query", "software\\corvane"});
    EXPECT_EQ(all.code, 0);
    // The whole text is compared, which also fixes the order: values are listed as they were first
    // written, not by name, as Path before Blob shows.
    EXPECT_EQ(all.output,
              "PublicIPLookupURL\tREG_SZ\thttp://127.0.0.1:8080/getIP3.php\n"
              "Path\tREG_EXPAND_SZ\t%HOME%/x\n"
              "Blob\tREG_BINARY\t00FF10AB\n"
              "Port\tREG_DWORD\t0x19\n"
              "Mask\tREG_DWORD\t0xffffffff\n"
              "EmailEnabled\tREG_SZ\t-1\n");
    // A value name is matched without regard to case, but the line shows the stored spelling,
    // Port.
    Result one = Run({"query", "SOFTWARE\\Corvane", "port"});
    EXPECT_EQ(one.code, 0);
    EXPECT_EQ(one.output, "Port\tREG_DWORD\t0x19\n");
    // What the tool wrote is what the service reads.
    Hive h(hive, Hive::Mode::OpenExisting);
    EXPECT_EQ(StringFromValueData(h.ReadValue(kSettingsKey, "PublicIPLookupURL")->data), "http://127.0.0.1:8080/getIP3.php");
    // A dword is stored as four bytes with the lowest first, so 25 becomes 19 00 00 00. The length
    // 4 is given because the literal contains zero bytes, and a string built without it would end
    // after the first byte.
    EXPECT_EQ(h.ReadValue(kSettingsKey, "Port")->data, std::string("\x19\0\0\0", 4));
}

TEST_F(CorvaneRegTest, DeleteAndKeys) {
    // Setting a value creates the missing keys on the way down, so SOFTWARE and SOFTWARE\Corvane
    // exist after this one call.
    Run({"set", "SOFTWARE\\Corvane\\Mobile Providers", "A", "REG_SZ", "a.example"});
    Run({"set", "SOFTWARE\\Corvane", "X", "REG_SZ", "x"});
    Result keys = Run({"keys", "SOFTWARE\\Corvane"});
    EXPECT_EQ(keys.code, 0);
    EXPECT_EQ(keys.output, "Mobile Providers\n");
    // Keys lists one level only and by the last part of the name: Corvane appears, while Mobile
    // Providers below it does not.
    EXPECT_EQ(Run({"keys", "HKLM\\SOFTWARE"}).output, "Corvane\n");
    EXPECT_EQ(Run({"delete", "SOFTWARE\\Corvane", "X"}).code, 0);
    // Deleting the same value twice is reported as a failure with exit code 1, so a script can
    // tell that there was nothing to delete.
    Result again = Run({"delete", "SOFTWARE\\Corvane", "X"});
    EXPECT_EQ(again.code, 1);
    EXPECT_NE(again.output.find("does not exist"), std::string::npos) << again.output;
    // With its last value gone the key prints nothing. Its subkey Mobile Providers is still there,
    // but query shows values and not subkeys.
    EXPECT_EQ(Run({"query", "SOFTWARE\\Corvane"}).output, "");
}

TEST_F(CorvaneRegTest, HiveComesFromTheEnvironmentWithoutTheOption) {
    // The command is put together by hand because Run always points CORVANE_REGISTRY at unused.db,
    // and here that variable has to name the hive under test.
    std::vector<std::string> command{(test::BinDir() / "corvane-reg").string(), "set", "K", "N", "REG_SZ", "v"};
    std::string output;
    EXPECT_EQ(test::RunCommand(command, &output, {{"CORVANE_REGISTRY", hive.string()}}), 0) << output;
    Hive h(hive, Hive::Mode::OpenExisting);
    EXPECT_TRUE(h.ReadValue("K", "N"));
    // Run sets the variable to unused.db again, so finding the value shows that the option wins
    // over the environment. It also covers the joined form, --hive=FILE.
    EXPECT_EQ(Run({"--hive=" + hive.string(), "query", "K", "N"}, false).output, "N\tREG_SZ\tv\n");
}

// One command line that must fail, with the exit code and a piece of the message. In these cases
// code 2 means the command line itself is wrong, and code 1 means a well-formed command could not
// be carried out.
struct Failure {
    std::string name;
    std::vector<std::string> args;
    int code;
    std::string text;
    // GoogleTest finds this function through the argument's type and prints the short name in its
    // reports instead of the raw bytes of the struct.
    friend void PrintTo(const Failure& c, std::ostream* os) { *os << c.name; }
};

// WithParamInterface only adds GetParam, while the test base class comes from the fixture. That
// way the parameterised cases can use Run, dir and hive like the other tests.
class CorvaneRegFailureTest : public CorvaneRegTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(CorvaneRegFailureTest, ExitCodeAndMessage) {
    // The hive and the key must exist before each case. Otherwise the MissingValue case would stop
    // at the missing key and never reach the message about the value.
    Run({"set", "SOFTWARE\\Corvane", "Present", "REG_SZ", "x"});
    // The file is long enough to be read as a database but lacks the header SQLite expects, so
    // opening it has to fail because of its content.
    test::WriteFile(dir / "garbage.db", std::string(2048, '\x5a'));
    std::vector<std::string> args = GetParam().args;
    // The cases are built before any test has a temporary folder, so they can only hold the word
    // GARBAGE. It is swapped for the real path here, in a copy of the arguments.
    for (auto& a : args)
        if (a == "GARBAGE") a = (dir / "garbage.db").string();
    // A case that begins with its own --hive must not get a second one from Run. The empty check
    // has to come first, since NoCommand has no args[0] to look at.
    Result r = Run(args, args.empty() || args[0] != "--hive");
    EXPECT_EQ(r.code, GetParam().code) << r.output;
    EXPECT_NE(r.output.find(GetParam().text), std::string::npos) << r.output;
}

// Some inputs sit just past a limit: abc has three hex digits, which is one and a half bytes, and
// 4294967296 is one more than 32 bits can hold. /dev/zero never ends, so that case only finishes
// if the tool stops reading at its size limit. The last argument turns each name into part of the
// test name, so names must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CorvaneRegFailureTest,
    ::testing::Values(
        Failure{"NoCommand", {}, 2, "Usage: corvane-reg"},
        Failure{"UnknownCommand", {"frobnicate"}, 2, "unknown command"},
        Failure{"SetTooFew", {"set", "K", "N", "REG_SZ"}, 2, "set KEY NAME TYPE DATA"},
        Failure{"BadType", {"set", "K", "N", "REG_TEXT", "x"}, 2, "TYPE must be"},
        Failure{"OddHex", {"set", "K", "N", "REG_BINARY", "abc"}, 2, "hex digits"},
        Failure{"NotHex", {"set", "K", "N", "REG_BINARY", "zz"}, 2, "hex digits"},
        Failure{"DwordTooBig", {"set", "K", "N", "REG_DWORD", "4294967296"}, 2, "REG_DWORD data"},
        Failure{"DwordNegative", {"set", "K", "N", "REG_DWORD", "-1"}, 2, "REG_DWORD data"},
        Failure{"IfMissingElsewhere", {"query", "K", "--if-missing"}, 2, "--if-missing"},
        Failure{"MissingKey", {"query", "SOFTWARE\\Nothing"}, 1, "the key SOFTWARE\\Nothing does not exist"},
        Failure{"MissingValue", {"query", "SOFTWARE\\Corvane", "Absent"}, 1, "the value Absent does not exist"},
        Failure{"MissingKeys", {"keys", "SOFTWARE\\Nothing"}, 1, "does not exist"},
        Failure{"GarbageHive", {"--hive", "GARBAGE", "query", "SOFTWARE"}, 1, "is not a registry hive"},
        Failure{"HiveOptionWithoutFile", {"query", "K", "--hive"}, 2, "--hive needs a file name"},
        Failure{"MissingCarrierFile", {"import-carriers", "/nonexistent/carriers.tsv"}, 1, "Cannot read the carrier table"},
        Failure{"EndlessCarrierInput", {"import-carriers", "/dev/zero"}, 1, "is larger than 1 MiB"}),
    [](const ::testing::TestParamInfo<Failure>& info) { return info.param.name; });

// The hive's folder has not been made either at this point, so the query must fail with code 1 and
// leave the path as absent as it was.
TEST_F(CorvaneRegTest, QueryOnAMissingHiveDoesNotCreateIt) {
    Result r = Run({"query", "SOFTWARE\\Corvane"});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(std::filesystem::exists(hive));
}

// A hive that exists but may not be read (a group member runs the tool: the folder or the file
// is the service's alone) is "cannot read" with the reason, never "does not exist".
TEST_F(CorvaneRegTest, AnUnreadableHiveIsNotAMissingOne) {
    // Switching to another user with setpriv needs root, and root itself would not be stopped by
    // the file modes this test is about.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the tool as another user";
    namespace fs = std::filesystem;
    ASSERT_EQ(Run({"set", "SOFTWARE\\Corvane", "X", "REG_SZ", "x"}).code, 0);
    // Others may pass through the outer folder but not list it. Without this, the other user would
    // be stopped here in every case, and the modes set further down would make no difference.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec);
    // The folder field is the mode given to the hive's parent folder before the run; file is the
    // path handed to --hive.
    struct Case {
        const char* what;
        fs::perms folder;
        fs::path file;
        const char* expected;
    };
    const fs::perms open = fs::perms::owner_all | fs::perms::others_exec;
    // The second case relies on the mode the tool gave the hive when it created it, because the
    // test never changes that mode itself. In the third case the folder can be entered and the
    // file really is absent, so the other message is due.
    const Case cases[] = {
        {"folder closed", fs::perms::owner_all, hive, "Cannot read the registry hive"},
        {"file closed (mode 0600)", open, hive, "Cannot read the registry hive"},
        {"missing behind an open folder", open, hive.parent_path() / "elsewhere.db", "does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::permissions(hive.parent_path(), c.folder);
        std::string output;
        // User and group are both changed and the supplementary groups dropped, so no membership
        // left over from root can open the file. The hive is named by option, as this call sets no
        // environment of its own.
        EXPECT_EQ(test::RunCommand({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--",
                                    (test::BinDir() / "corvane-reg").string(), "--hive", c.file.string(), "query",
                                    "SOFTWARE\\Corvane"},
                                   &output),
                  1)
            << output;
        EXPECT_NE(output.find(c.expected), std::string::npos) << output;
        // Only the two cases that name the existing hive are refused by the system, so only they
        // must give that reason. For elsewhere.db there is no refusal to report.
        if (c.file == hive) {
            EXPECT_NE(output.find("Permission denied"), std::string::npos) << output;
        }
    }
}

// Reading commands open the hive read-only: an empty file stays empty with its mode, a real
// hive keeps its bytes, and SQLite leaves no -wal or -shm file behind.
TEST_F(CorvaneRegTest, ReadingCommandsNeverCreateOrChangeAFile) {
    // Reads the folder anew at each call, so the results before and after a command can be
    // compared. The names are sorted because a directory iterator returns them in no fixed order.
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(hive.parent_path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    std::filesystem::create_directories(hive.parent_path());
    test::WriteFile(hive, "");
    // Sets a known mode, independent of the umask the test runs under, so that the check below can
    // compare it exactly.
    ASSERT_EQ(::chmod(hive.c_str(), 0644), 0);
    // SQLite treats a file of zero bytes as an empty database, so these commands get as far as
    // looking for the key and fail there with code 1.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"query", "SOFTWARE\\Corvane"}, {"query", "SOFTWARE\\Corvane", "EmailAddress"}, {"keys", "SOFTWARE"}}) {
        Result r = Run(args);
        EXPECT_EQ(r.code, 1) << args[0];
        EXPECT_NE(r.output.find("does not exist"), std::string::npos) << r.output;
    }
    EXPECT_EQ(Run({"query", "HKLM"}).code, 0) << "the root of an empty hive is there, without values";
    EXPECT_EQ(std::filesystem::file_size(hive), 0u);
    EXPECT_EQ(std::filesystem::status(hive).permissions() & std::filesystem::perms::mask,
              std::filesystem::perms(0644));
    EXPECT_EQ(listing(), std::vector<std::string>{"registry.db"});

    // Starts the second half without a file, so that set creates a real hive whose bytes can be
    // compared.
    std::filesystem::remove(hive);
    ASSERT_EQ(Run({"set", "SOFTWARE\\Corvane\\Mobile Providers", "A", "REG_SZ", "a.example"}).code, 0);
    const std::string before = test::ReadFile(hive);
    // The listing is compared with itself later and not with a fixed list, so whatever set left
    // beside the hive does not matter, only what the reading commands add or remove.
    const auto listed = listing();
    EXPECT_EQ(Run({"query", "SOFTWARE\\Corvane\\Mobile Providers"}).output, "A\tREG_SZ\ta.example\n");
    EXPECT_EQ(Run({"keys", "SOFTWARE\\Corvane"}).output, "Mobile Providers\n");
    EXPECT_EQ(test::ReadFile(hive), before);
    EXPECT_EQ(listing(), listed);

    // While another program has the hive open for writing, a query reads the latest values.
    Hive writer(hive);
    // The writer stays open until the end of the test, so the tool reads the hive from a second
    // process while this connection still exists. It must see the new address without waiting for
    // the writer to close.
    writer.WriteValue(kSettingsKey, "EmailAddress", ValueType::REG_SZ, StringValueData("owner@example.test"));
    EXPECT_EQ(Run({"query", "SOFTWARE\\Corvane", "EmailAddress"}).output, "EmailAddress\tREG_SZ\towner@example.test\n");
}

// Stores one password protected and one as plain text, then checks that a query shows neither,
// whether it lists the key or asks for one value.
TEST_F(CorvaneRegTest, PasswordsAreNeverShownInTheClear) {
    {
        Hive h(hive);
        DataProtector protector(MachineKeyPathFor(hive));
        SettingsStorage storage{h, protector};
        // The password goes in through the settings code, which stores it protected. That is why
        // the query below lists it as REG_BINARY.
        WriteSettingValue(storage, "SMTPPassword", "hunter2-secret");
        // Written straight to the hive, this password stays readable text of type REG_SZ. Its type
        // does not mark it as a secret, so hiding cannot depend on the type alone.
        h.WriteValue(kSettingsKey, "FTPPassword", ValueType::REG_SZ, StringValueData("plain-ftp-secret"));
    }
    Result r = Run({"query", "SOFTWARE\\Corvane"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.output.find("hunter2"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("plain-ftp"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("SMTPPassword\tREG_BINARY\t"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("FTPPassword\tREG_SZ\t(hidden)"), std::string::npos) << r.output;
    // A query for a single value must hide the password just as the listing does.
    EXPECT_EQ(Run({"query", "SOFTWARE\\Corvane", "FTPPassword"}).output.find("plain-ftp"), std::string::npos);
}

TEST_F(CorvaneRegTest, ImportCarriersKeepsFileOrder) {
    // Zed stands before Alpha on purpose: any sorting on the way in or out would swap them and
    // fail the comparison below.
    test::WriteFile(dir / "c.tsv", "Zed\tzed.example\nAlpha\talpha.example\n");
    Result first = Run({"import-carriers", (dir / "c.tsv").string(), "--if-missing"});
    EXPECT_EQ(first.code, 0) << first.output;
    EXPECT_NE(first.output.find("Imported 2 carriers"), std::string::npos) << first.output;
    EXPECT_EQ(Run({"query", "SOFTWARE\\Corvane\\Mobile Providers"}).output,
              "Zed\tREG_SZ\tzed.example\nAlpha\tREG_SZ\talpha.example\n");

    test::WriteFile(dir / "d.tsv", "New\tnew.example\n");
    // The key exists by now, so --if-missing makes the import do nothing and still succeed. The
    // query for New then ends with code 1, because nothing from the second table was added.
    Result second = Run({"import-carriers", (dir / "d.tsv").string(), "--if-missing"});
    EXPECT_EQ(second.code, 0);
    EXPECT_NE(second.output.find("already exists"), std::string::npos) << second.output;
    EXPECT_EQ(Run({"query", "SOFTWARE\\Corvane\\Mobile Providers", "New"}).code, 1);

    // Without the option the new table replaces the old one as a whole. Zed and Alpha are gone
    // afterwards; the tables are not merged.
    EXPECT_EQ(Run({"import-carriers", (dir / "d.tsv").string()}).code, 0);
    EXPECT_EQ(Run({"query", "SOFTWARE\\Corvane\\Mobile Providers"}).output, "New\tREG_SZ\tnew.example\n");
}

TEST_F(CorvaneRegTest, HelpIsNotAnError) {
    // Asking for help ends with 0, whereas a call without a command prints the usage and ends with
    // 2. No hive is named, since help needs none.
    Result r = Run({"--help"}, false);
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.output.find("import-carriers FILE [--if-missing]"), std::string::npos);
}

// The settings as a text an administrator keeps in /etc: secrets stay out unless asked for.
TEST_F(CorvaneRegTest, ExportLeavesSecretsOutAndImportTakesItBackWhole) {
    {
        Hive h(hive);
        DataProtector protector(MachineKeyPathFor(hive));
        h.WriteValue(kSettingsKey, "EmailAddress", ValueType::REG_SZ, StringValueData("me@example.com"));
        h.WriteValue(kSettingsKey, "EmailEnabled", ValueType::REG_SZ, StringValueData("-1"));
        h.WriteValue(kSettingsKey, "SMTPPassword", ValueType::REG_BINARY, protector.Protect("s3cret"));
        h.WriteValue(kSettingsKey, "CheckIntervalMinutes", ValueType::REG_DWORD, DwordValueData(15));
        h.WriteValue("SOFTWARE\\Corvane\\DNS\\home", "Token", ValueType::REG_BINARY, protector.Protect("tok3n"));
        h.WriteValue("SOFTWARE\\Corvane\\DNS\\home", "Hostname", ValueType::REG_SZ, StringValueData("home.example.org"));
    }
    const Result exported = Run({"export"});
    ASSERT_EQ(exported.code, 0) << exported.output;
    // Secrets are listed after the readable values of their key: SMTPPassword was written before
    // CheckIntervalMinutes, yet its line comes last. The number 15 appears as eight hex digits,
    // 0000000f, and the DNS key gets a heading although it holds no values of its own.
    EXPECT_EQ(exported.output,
              "REGEDIT4\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane]\n"
              "\"EmailAddress\"=\"me@example.com\"\n"
              "\"EmailEnabled\"=\"-1\"\n"
              "\"CheckIntervalMinutes\"=dword:0000000f\n"
              "; \"SMTPPassword\" left out: a secret (corvane-reg export --with-secrets, as root)\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\DNS]\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\DNS\\home]\n"
              "\"Hostname\"=\"home.example.org\"\n"
              "; \"Token\" left out: a secret (corvane-reg export --with-secrets, as root)\n");
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the export begins with the named key and not with its parents.
    const Result one = Run({"export", "HKLM\\SOFTWARE\\Corvane\\DNS\\home"});
    EXPECT_EQ(one.output.rfind("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\DNS\\home]\n", 0), 0u) << one.output;

    // Exporting secrets is meant for root, so other users run only the checks above and the test
    // still passes for them.
    if (::geteuid() == 0) {
        const Result secrets = Run({"export", "--with-secrets"});
        ASSERT_EQ(secrets.code, 0) << secrets.output;
        EXPECT_NE(secrets.output.find("\"SMTPPassword\"=\"s3cret\"\n"), std::string::npos) << secrets.output;
        EXPECT_NE(secrets.output.find("\"Token\"=\"tok3n\"\n"), std::string::npos) << secrets.output;

        // Into a new hive (another machine): the secrets are protected there with its own key.
        const auto file = dir / "backup.reg";
        test::WriteFile(file, secrets.output);
        const std::filesystem::path other = dir / "other" / "registry.db";
        std::filesystem::create_directories(other.parent_path());
        { Hive blank(other); }
        // Run is tied to the fixture's hive and environment; this import needs the other hive and
        // a control port of its own.
        std::vector<std::string> command{(test::BinDir() / "corvane-reg").string(), "--hive", other.string(), "import",
                                         file.string()};
        std::string output;
        // A port no service listens on: the import says the service was not reloaded.
        ASSERT_EQ(test::RunCommand(command, &output, {{"CORVANE_CONTROL_PORT", std::to_string(test::FreeLoopbackPort())}}), 0)
            << output;
        // Six values are counted: four under the main key and two under home. The DNS key has a
        // heading but no values and adds nothing.
        EXPECT_NE(output.find("Imported 6 values\n"), std::string::npos) << output;
        EXPECT_NE(output.find("The service was not reloaded"), std::string::npos) << output;
        Hive restored(other, Hive::Mode::ReadOnly);
        // This key belongs to the new hive. Reading the passwords with it shows that the import
        // protected them again, and REG_BINARY shows that the quoted text from the backup was not
        // stored as it stood.
        DataProtector otherKey(MachineKeyPathFor(other));
        const auto password = restored.ReadValue(kSettingsKey, "SMTPPassword");
        ASSERT_TRUE(password.has_value());
        EXPECT_EQ(password->type, ValueType::REG_BINARY);
        EXPECT_EQ(otherKey.Unprotect(password->data), "s3cret");
        EXPECT_EQ(otherKey.Unprotect(restored.ReadValue("SOFTWARE\\Corvane\\DNS\\home", "Token")->data), "tok3n");
        EXPECT_EQ(restored.ReadValue(kSettingsKey, "CheckIntervalMinutes")->data, DwordValueData(15));
    }
}

TEST_F(CorvaneRegTest, ImportChecksEveryValueAndWritesNothingWhenOneIsRefused) {
    { Hive h(hive); h.WriteValue(kSettingsKey, "EmailAddress", ValueType::REG_SZ, StringValueData("kept@example.com")); }
    const auto file = dir / "bad.reg";
    // One good value comes first, followed by several that must be refused: a port above 65535, a
    // word where a switch is expected, text where a dword belongs, an unknown name, and a key
    // outside Corvane's.
    test::WriteFile(file,
                    "REGEDIT4\n"
                    "\n"
                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane]\n"
                    "\"EmailAddress\"=\"new@example.com\"\n"
                    "\"SMTPPort\"=\"99999\"\n"
                    "\"EmailEnabled\"=\"maybe\"\n"
                    "\"CheckIntervalMinutes\"=\"30\"\n"
                    "\"NoSuchSetting\"=\"x\"\n"
                    "\n"
                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n"
                    "\"A\"=\"b\"\n");
    const Result refused = Run({"import", file.string()});
    EXPECT_EQ(refused.code, 1);
    // All the reasons must appear after a single run, so checking goes on after the first refusal
    // and an administrator can correct the file in one pass.
    for (const char* why : {"nothing imported:", "SMTPPort: ", "EmailEnabled: ", "CheckIntervalMinutes: a dword: value is expected",
                            "NoSuchSetting: not a setting Corvane keeps", "[SOFTWARE\\Other]: not a key of Corvane's"})
        EXPECT_NE(refused.output.find(why), std::string::npos) << why << "\n" << refused.output;
    EXPECT_EQ(refused.output.find("new@example.com"), std::string::npos);
    Hive h(hive, Hive::Mode::ReadOnly);
    // The good address stands ahead of the bad lines in the file. Finding the old one still in
    // place shows that writing does not start until all lines have been checked.
    EXPECT_EQ(StringFromValueData(h.ReadValue(kSettingsKey, "EmailAddress")->data), "kept@example.com");
    EXPECT_FALSE(h.KeyExists("SOFTWARE\\Other"));

    test::WriteFile(file, "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane]\n\"SMTPPort\"=-\n");
    const Result syntax = Run({"import", file.string()});
    EXPECT_EQ(syntax.code, 1);
    EXPECT_NE(syntax.output.find("line 3: deleting a value is not supported"), std::string::npos) << syntax.output;
}

}  // namespace
}  // namespace corvane
