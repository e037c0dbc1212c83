/*
 * Exercises Hive, a registry-like tree of keys and typed values stored in a SQLite file. The
 * fixture names a file in a folder that does not exist yet, and tests open it through Hive, often
 * a second time to see what reached the disk. Value data is raw bytes; StringValueData and
 * StringFromValueData convert text to and from it. Other tests cover unusable files, a lock held
 * by another connection, threads sharing one Hive, and writer processes killed in the middle of
 * their work.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using test::TempDir;

// Keeps the order of the values, which the enumeration tests compare exactly.
std::vector<std::string> Names(const std::vector<RegistryValue>& values) {
    std::vector<std::string> names;
    for (const auto& v : values) names.push_back(v.name);
    return names;
}

class RegistryTest : public ::testing::Test {
protected:
    TempDir dir;
    // The "hive" folder is deliberately not created here, so opening with the default mode has to
    // make it.
    std::filesystem::path file = dir / "hive" / "registry.db";
};

TEST_F(RegistryTest, CreatesFolderAndPrivateFile) {
    Hive hive(file);
    hive.WriteValue("SOFTWARE\\Corvane", "SMTPPort", ValueType::REG_SZ, StringValueData("25"));
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RegistryTest, TightensAWorldReadableHive) {
    { Hive hive(file); }
    // The first Hive is closed by now, so it is the second opening that must bring the mode back
    // to 0600.
    chmod(file.c_str(), 0644);
    Hive again(file);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RegistryTest, ValuesRoundTripWithTheirTypes) {
    // The length is given because the data begins with a NUL, and a plain literal would yield an
    // empty string.
    std::string binary("\x00\x01\xFF\x7F\x00", 5);
    {
        Hive hive(file);
        hive.WriteValue("SOFTWARE\\Corvane", "Text", ValueType::REG_SZ, StringValueData("hello"));
        hive.WriteValue("SOFTWARE\\Corvane", "Expand", ValueType::REG_EXPAND_SZ, StringValueData("%PATH%"));
        hive.WriteValue("SOFTWARE\\Corvane", "Blob", ValueType::REG_BINARY, binary);
        // Four bytes, lowest first: 0x19 followed by zeros is the number 25.
        hive.WriteValue("SOFTWARE\\Corvane", "Number", ValueType::REG_DWORD, std::string("\x19\0\0\0", 4));
        hive.WriteValue("SOFTWARE\\Corvane", "Empty", ValueType::REG_SZ, "");
    }
    // OpenExisting on a new Hive shows that the values came from the file and not from the memory
    // of the one that wrote them.
    Hive hive(file, Hive::Mode::OpenExisting);
    auto text = hive.ReadValue("SOFTWARE\\Corvane", "Text");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->type, ValueType::REG_SZ);
    // StringValueData stores the terminating NUL as well, so "hello" takes 6 bytes;
    // StringFromValueData takes it off again.
    EXPECT_EQ(text->data, std::string("hello\0", 6));
    EXPECT_EQ(StringFromValueData(text->data), "hello");
    EXPECT_EQ(hive.ReadValue("SOFTWARE\\Corvane", "Expand")->type, ValueType::REG_EXPAND_SZ);
    EXPECT_EQ(hive.ReadValue("SOFTWARE\\Corvane", "Blob")->data, binary);
    EXPECT_EQ(hive.ReadValue("SOFTWARE\\Corvane", "Number")->data, std::string("\x19\0\0\0", 4));
    auto empty = hive.ReadValue("SOFTWARE\\Corvane", "Empty");
    // A value with no data is still present, unlike the missing ones below, which give no result
    // at all.
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->data, "");
    EXPECT_FALSE(hive.ReadValue("SOFTWARE\\Corvane", "Missing"));
    EXPECT_FALSE(hive.ReadValue("SOFTWARE\\Other", "Text"));
}

TEST_F(RegistryTest, KeysAndValueNamesIgnoreCase) {
    Hive hive(file);
    hive.WriteValue("SOFTWARE\\Corvane", "SMTPPort", ValueType::REG_SZ, StringValueData("25"));
    // Differs from the first write only in case, so it must overwrite that value and not add a
    // second one.
    hive.WriteValue("software\\CORVANE", "smtpport", ValueType::REG_SZ, StringValueData("587"));
    EXPECT_TRUE(hive.KeyExists("Software\\Corvane"));
    // Leading, doubled and trailing backslashes do not count as parts of the path.
    EXPECT_TRUE(hive.KeyExists("\\SOFTWARE\\\\Corvane\\"));
    auto values = hive.EnumValues("SOFTWARE\\corvane");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].name, "SMTPPort");  // the name keeps its first spelling
    EXPECT_EQ(StringFromValueData(values[0].data), "587");
    EXPECT_EQ(hive.EnumKeys("software").size(), 1u);
}

TEST_F(RegistryTest, ValuesEnumerateInCreationOrder) {
    Hive hive(file);
    const std::string key = "SOFTWARE\\Corvane\\Mobile Providers";
    for (const char* name : {"Zeta", "Alpha", "Mid", "Beta"})
        hive.WriteValue(key, name, ValueType::REG_SZ, StringValueData(name));
    EXPECT_EQ(Names(hive.EnumValues(key)), (std::vector<std::string>{"Zeta", "Alpha", "Mid", "Beta"}));
    // Overwriting keeps the place; deleting and writing again goes to the end.
    hive.WriteValue(key, "Alpha", ValueType::REG_SZ, StringValueData("new"));
    // The result tells whether there was something to delete: true the first time, false the
    // second.
    EXPECT_TRUE(hive.DeleteValue(key, "Zeta"));
    EXPECT_FALSE(hive.DeleteValue(key, "Zeta"));
    hive.WriteValue(key, "Zeta", ValueType::REG_SZ, StringValueData("back"));
    EXPECT_EQ(Names(hive.EnumValues(key)), (std::vector<std::string>{"Alpha", "Mid", "Beta", "Zeta"}));
    EXPECT_TRUE(hive.EnumValues("SOFTWARE\\Nothing").empty());
}

TEST_F(RegistryTest, KeysAreCreatedWithTheirParents) {
    Hive hive(file);
    EXPECT_FALSE(hive.KeyExists("SOFTWARE\\Corvane"));
    hive.CreateKey("SOFTWARE\\Corvane\\Mobile Providers");
    EXPECT_TRUE(hive.KeyExists("SOFTWARE"));
    EXPECT_TRUE(hive.KeyExists("SOFTWARE\\Corvane"));
    hive.CreateKey("SOFTWARE\\Other");
    hive.CreateKey("Control Panel\\International");
    EXPECT_EQ(hive.EnumKeys("SOFTWARE"), (std::vector<std::string>{"Corvane", "Other"}));
    EXPECT_EQ(hive.EnumKeys("SOFTWARE\\Corvane"), (std::vector<std::string>{"Mobile Providers"}));
    // The empty path stands for the root. Its keys come in the order they were created, so
    // SOFTWARE precedes Control Panel.
    EXPECT_EQ(hive.EnumKeys(""), (std::vector<std::string>{"SOFTWARE", "Control Panel"}));
    EXPECT_TRUE(hive.EnumKeys("SOFTWARE\\Corvane\\Mobile Providers").empty());
    EXPECT_TRUE(hive.EnumValues("SOFTWARE\\Corvane").empty());
}

TEST_F(RegistryTest, ReplaceAndCreateWithValuesAreWhole) {
    Hive hive(file);
    const std::string key = "SOFTWARE\\Corvane\\Mobile Providers";
    std::vector<RegistryValue> first{{"A", ValueType::REG_SZ, StringValueData("a")},
                                     {"B", ValueType::REG_SZ, StringValueData("b")}};
    // Creates the key and its values only if the key is not there yet. The second call returns
    // false and must leave A and B untouched, without adding C.
    EXPECT_TRUE(hive.CreateKeyWithValues(key, first));
    EXPECT_FALSE(hive.CreateKeyWithValues(key, {{"C", ValueType::REG_SZ, StringValueData("c")}}));
    EXPECT_EQ(Names(hive.EnumValues(key)), (std::vector<std::string>{"A", "B"}));
    // The new list takes the place of the old one completely: B disappears, and A moves behind C
    // because the order follows the list given.
    hive.ReplaceValues(key, {{"C", ValueType::REG_SZ, StringValueData("c")},
                             {"A", ValueType::REG_SZ, StringValueData("a2")}});
    EXPECT_EQ(Names(hive.EnumValues(key)), (std::vector<std::string>{"C", "A"}));
}

TEST_F(RegistryTest, ValueTypeNamesRoundTrip) {
    for (ValueType t : {ValueType::REG_NONE, ValueType::REG_SZ, ValueType::REG_EXPAND_SZ, ValueType::REG_BINARY,
                        ValueType::REG_DWORD, ValueType::REG_MULTI_SZ, ValueType::REG_QWORD}) {
        auto parsed = ParseValueType(ValueTypeName(t));
        ASSERT_TRUE(parsed);
        EXPECT_EQ(*parsed, t);
    }
    EXPECT_EQ(ParseValueType("reg_sz"), ValueType::REG_SZ);
    EXPECT_FALSE(ParseValueType("REG_TEXT"));
    // Text ends at the first NUL, so the bytes after it are dropped; data without a NUL is taken
    // whole.
    EXPECT_EQ(StringFromValueData(std::string("ab\0cd", 5)), "ab");
    EXPECT_EQ(StringFromValueData("no nul"), "no nul");
}

// Each bad file gives a RegistryError whose message names the trouble, never a crash.
struct BadHiveCase {
    std::string name;
    // Prepares the bad file inside the test's folder and returns the path to open, which need not
    // exist.
    std::function<std::filesystem::path(const TempDir&)> make;
    Hive::Mode mode;
    // A part of the message that must appear in it, not the whole text.
    std::string expected;
    // GoogleTest finds this function by argument lookup and uses it to show the case by name in
    // its output.
    friend void PrintTo(const BadHiveCase& c, std::ostream* os) { *os << c.name; }
};

class BadHiveTest : public ::testing::TestWithParam<BadHiveCase> {};

// Runs once for each case below. The message must hold both the expected words and the path, so
// that a user can tell which file is meant. An exception of another type is not caught here and
// fails the test.
TEST_P(BadHiveTest, GivesAClearRegistryError) {
    TempDir dir;
    auto path = GetParam().make(dir);
    try {
        Hive hive(path, GetParam().mode);
        ADD_FAILURE() << "opened " << path;
    } catch (const RegistryError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().expected), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadHiveTest,
    ::testing::Values(
        BadHiveCase{"Garbage",
                    [](const TempDir& d) {
                        std::string junk(4096, '\0');
                        // A repeatable byte sequence, 3, 10, 17 and so on, which does not begin
                        // with the header of a SQLite file.
                        for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>(i * 7 + 3);
                        test::WriteFile(d / "registry.db", junk);
                        return d / "registry.db";
                    },
                    Hive::Mode::CreateIfMissing, "is not a registry hive"},
        BadHiveCase{"TextFile",
                    [](const TempDir& d) {
                        test::WriteFile(d / "registry.db", "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"a\"=\"b\"\n");
                        return d / "registry.db";
                    },
                    Hive::Mode::OpenExisting, "is not a registry hive"},
        BadHiveCase{"OtherDatabase",
                    [](const TempDir& d) {
                        sqlite3* db = nullptr;
                        sqlite3_open((d / "other.db").c_str(), &db);
                        // The table makes this a valid SQLite database that is not a hive. It has
                        // to be rejected even with CreateIfMissing, and not taken over as if it
                        // were new.
                        sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
                        sqlite3_close(db);
                        return d / "other.db";
                    },
                    Hive::Mode::CreateIfMissing, "holds another database"},
        BadHiveCase{"Missing", [](const TempDir& d) { return d / "none" / "registry.db"; },
                    Hive::Mode::OpenExisting, "does not exist"},
        BadHiveCase{"FolderIsAFile",
                    [](const TempDir& d) {
                        // A regular file stands where a folder would be needed, so the folder
                        // "sub" cannot be created below it.
                        test::WriteFile(d / "plain", "x");
                        return d / "plain" / "sub" / "registry.db";
                    },
                    Hive::Mode::CreateIfMissing, "Cannot create the folder"},
        BadHiveCase{"HiveIsAFolder",
                    [](const TempDir& d) {
                        std::filesystem::create_directories(d / "registry.db");
                        return d / "registry.db";
                    },
                    Hive::Mode::CreateIfMissing, "registry.db"}),
    [](const ::testing::TestParamInfo<BadHiveCase>& info) { return info.param.name; });

// The hive is filled and closed first, so the only lock in play is the one taken through the
// second SQLite connection.
TEST_F(RegistryTest, LockedHiveGivesAnErrorAfterTheWait) {
    {
        Hive hive(file);
        hive.WriteValue("SOFTWARE\\Corvane", "A", ValueType::REG_SZ, StringValueData("1"));
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        // The third argument limits the wait for a lock to 100 ms. Opening has to succeed although
        // the lock is held; the error is expected from the write.
        Hive hive(file, Hive::Mode::OpenExisting, std::chrono::milliseconds(100));
        try {
            hive.WriteValue("SOFTWARE\\Corvane", "A", ValueType::REG_SZ, StringValueData("2"));
            ADD_FAILURE() << "wrote into a locked hive";
        } catch (const RegistryError& e) {
            EXPECT_NE(std::string(e.what()).find("is locked by another process"), std::string::npos) << e.what();
        }
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    Hive hive(file);
    // The refused write must have left the old "1" in place, and once the lock is gone the hive
    // can be written again.
    EXPECT_EQ(StringFromValueData(hive.ReadValue("SOFTWARE\\Corvane", "A")->data), "1");
    hive.WriteValue("SOFTWARE\\Corvane", "A", ValueType::REG_SZ, StringValueData("3"));
}

TEST_F(RegistryTest, ThreadsShareOneHive) {
    Hive hive(file);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads are running; hive
        // is shared by reference on purpose.
        threads.emplace_back([&hive, t] {
            for (int i = 0; i < 25; ++i) {
                std::string name = "T" + std::to_string(t) + "_" + std::to_string(i);
                hive.WriteValue("SOFTWARE\\Threads", name, ValueType::REG_SZ, StringValueData(name));
                auto back = hive.ReadValue("SOFTWARE\\Threads", name);
                // In a lambda, ASSERT_TRUE leaves only the lambda, so a failure ends this thread's
                // work while the others go on.
                ASSERT_TRUE(back);
                EXPECT_EQ(StringFromValueData(back->data), name);
                hive.EnumValues("SOFTWARE\\Threads");
            }
        });
    }
    for (auto& t : threads) t.join();
    // 4 threads with 25 different names each make 100 values; a smaller number would mean that a
    // write got lost.
    EXPECT_EQ(hive.EnumValues("SOFTWARE\\Threads").size(), 100u);
}

// A value written by generation g holds g repeated through all of its bytes, so a value that
// mixes two writes shows at once.
std::string Pattern(unsigned generation, std::size_t size) {
    std::string data(size, '\0');
    // The letter moves on every 4096 bytes: generation 5 starts with 'F', continues with 'G' from
    // byte 4096, and wraps round after 'Z'. A block that landed in the wrong place therefore shows
    // as well.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>('A' + (generation + i / 4096) % 26);
    return std::to_string(generation) + ":" + data;
}

// Reads the generation from the front of the data, builds the value that generation would have
// written and compares the two. Wrong letters and a wrong length both fail, as does data without a
// colon.
bool Whole(const std::string& data, std::size_t size) {
    auto colon = data.find(':');
    if (colon == std::string::npos) return false;
    unsigned generation = static_cast<unsigned>(std::stoul(data.substr(0, colon)));
    return data == Pattern(generation, size);
}

// In each round a child process overwrites the values without pause until SIGKILL stops it at a
// random moment. The parent then checks the database and its values. Any mix of generations among
// the six is fine, as long as each single value comes from one write.
TEST_F(RegistryTest, WriterKilledAtAnyMomentLeavesEveryValueWhole) {
    constexpr std::size_t kSize = 40000;  // spans several database pages
    constexpr int kValues = 6;
    {
        // This Hive is closed before the first fork, and the one opened in each round goes at the
        // end of that round, because a SQLite connection must not be carried into a child process.
        Hive hive(file);
        for (int v = 0; v < kValues; ++v)
            hive.WriteValue("SOFTWARE\\Corvane", "V" + std::to_string(v), ValueType::REG_BINARY, Pattern(0, kSize));
    }
    // A fixed seed repeats the same delays in every run, although the exact point of the kill
    // still depends on scheduling.
    std::mt19937 random(12345);
    unsigned generation = 1;
    int landed = 0;  // values that a killed writer had replaced
    for (int round = 0; round < 25; ++round) {
        // Each round gets its own range of 100000 generations, starting at 1, 100001, 200001 and
        // so on, so a generation tells which round wrote it.
        unsigned start = generation;
        generation += 100000;
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                Hive hive(file);
                // Has no end condition, so the child stops only by the signal or, after an
                // exception, with code 3. The values are taken in turn: generation 1 goes to V1, 5
                // to V5 and 6 to V0.
                for (unsigned g = start;; ++g)
                    hive.WriteValue("SOFTWARE\\Corvane", "V" + std::to_string(g % kValues), ValueType::REG_BINARY,
                                    Pattern(g, kSize));
            } catch (...) {
                _exit(3);
            }
        }
        // Waits 20 to 119 ms, so that kills fall at different stages of the child's work.
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 100));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // False if the child left through _exit(3), which means that a write failed before the
        // kill.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself in round " << round;

        // Opened while the killed writer's unfinished transaction may still be in the files, so
        // this also tests that a hive recovers when it is next used.
        Hive hive(file);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        std::string integrity;
        // The callback runs once per result row and joins the texts. A sound database gives the
        // single row "ok"; anything else makes the comparison fail and shows the findings.
        sqlite3_exec(
            db, "PRAGMA integrity_check",
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) += values[0] ? values[0] : "";
                return 0;
            },
            &integrity, nullptr);
        sqlite3_close(db);
        EXPECT_EQ(integrity, "ok") << "round " << round;
        auto values = hive.EnumValues("SOFTWARE\\Corvane");
        ASSERT_EQ(values.size(), static_cast<std::size_t>(kValues)) << "round " << round;
        for (const auto& value : values) {
            EXPECT_EQ(value.type, ValueType::REG_BINARY);
            EXPECT_TRUE(Whole(value.data, kSize)) << value.name << " torn in round " << round;
            // A generation of at least start was written by this round's child; a lower one is
            // left from an earlier round or from the first filling.
            if (std::stoul(value.data.substr(0, value.data.find(':'))) >= start) ++landed;
        }
    }
    // Without this check the test would also pass if every child were killed before it had written
    // anything.
    EXPECT_GT(landed, 0) << "the writer never got a write in before it was killed";
}

}  // namespace
}  // namespace corvane
