/*
 * Checks how secrets are protected with a 32-byte key kept in a file beside the registry hive.
 * Tests that touch the disk start from a fresh TempDir, so no key exists until Protect first needs
 * one and creates it. Protect turns text into a blob, and Unprotect turns it back with the same
 * key file. The two report trouble differently: Unprotect returns an empty string, while Protect
 * throws CorvaneError. RemoveLeftoverKeyFiles clears away what an interrupted key creation left
 * next to the key.
 */
#include "platform/data_protection.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using test::TempDir;

TEST(DataProtection, KeyFileSitsBesideTheHive) {
    EXPECT_EQ(MachineKeyPathFor("/var/lib/corvane/registry.db"), "/var/lib/corvane/machine.key");
}

TEST(DataProtection, RoundTripsAndHidesTheText) {
    TempDir dir;
    DataProtector protector(dir / "machine.key");
    // The last entry passes its length, 3, because a std::string built from the bare literal would
    // stop at the NUL and hold only "a".
    for (std::string plain : {std::string("s3cret pass"), std::string(), std::string("\xC3\xA9t\xC3\xA9|,\"x"),
                              std::string(5000, 'p'), std::string("a\0b", 3)}) {
        std::string blob = protector.Protect(plain);
        EXPECT_EQ(blob.find("s3cret"), std::string::npos);
        EXPECT_EQ(protector.Unprotect(blob), plain);
    }
    // A fresh nonce every time.
    EXPECT_NE(protector.Protect("same"), protector.Protect("same"));
}

TEST(DataProtection, KeyIsCreatedOnFirstUseAsA32BytePrivateFile) {
    TempDir dir;
    auto key = dir / "machine.key";
    DataProtector protector(key);
    EXPECT_FALSE(std::filesystem::exists(key));
    // Nothing has been protected yet, so there is no key to open these 64 bytes with; the answer
    // is empty, not an exception.
    EXPECT_EQ(protector.Unprotect(std::string(64, 'x')), "");
    EXPECT_FALSE(std::filesystem::exists(key)) << "reading must not create a key";
    std::string blob = protector.Protect("x");
    struct stat st {};
    ASSERT_EQ(stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    // A second protector on the same file reads what the first wrote.
    EXPECT_EQ(DataProtector(key).Unprotect(blob), "x");
    // No temporary files are left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(DataProtection, WhatCannotBeOpenedReadsAsEmpty) {
    TempDir dir;
    DataProtector protector(dir / "machine.key");
    DataProtector elsewhere(dir / "other.key");
    std::string blob = protector.Protect("password");
    std::string flipped = blob;
    // One changed bit at either end of the blob must be enough to make all of it unreadable.
    flipped[flipped.size() - 1] ^= 0x01;
    std::string nonceFlipped = blob;
    nonceFlipped[0] ^= 0x01;
    // Besides the two flips, the list has blobs cut short, one with a byte too many, and plain
    // text that was never protected. Since a protected empty string also reads back as "", a
    // caller cannot tell the two cases apart by the result.
    for (const std::string& bad : {flipped, nonceFlipped, blob.substr(0, 20), blob.substr(0, blob.size() - 1),
                                   std::string(), std::string("password"), blob + "x"}) {
        EXPECT_EQ(protector.Unprotect(bad), "");
    }
    // Called only to create other.key, so that the next check fails because the key is a different
    // one and not because it is missing.
    elsewhere.Protect("make the other key");
    EXPECT_EQ(elsewhere.Unprotect(blob), "");
}

TEST(DataProtection, DamagedKeyFile) {
    TempDir dir;
    auto key = dir / "machine.key";
    DataProtector protector(key);
    std::string blob = protector.Protect("password");
    // Five bytes in place of 32. Protect has to refuse here: quietly making a new key would leave
    // the blobs written under the old one unreadable for good.
    test::WriteFile(key, "short");
    EXPECT_EQ(protector.Unprotect(blob), "");
    try {
        protector.Protect("x");
        ADD_FAILURE() << "protected with a damaged key";
    } catch (const CorvaneError& e) {
        EXPECT_NE(std::string(e.what()).find("damaged"), std::string::npos) << e.what();
    }
}

TEST(DataProtection, KeyFolderMissingGivesAnError) {
    TempDir dir;
    // Protect creates the key file but not the folders above it.
    DataProtector protector(dir / "no" / "such" / "machine.key");
    EXPECT_THROW(protector.Protect("x"), CorvaneError);
}

// All children may find the key missing at the same moment. If two of them went on with different
// keys, the parent could not open every blob with the one key file that remains.
TEST(DataProtection, ProcessesRacingForTheFirstKeyAgree) {
    TempDir dir;
    auto key = dir / "machine.key";
    constexpr int kChildren = 8;
    std::vector<pid_t> children;
    for (int i = 0; i < kChildren; ++i) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            try {
                DataProtector protector(key);
                test::WriteFile(dir / ("blob" + std::to_string(i)), protector.Protect("child " + std::to_string(i)));
                // _exit ends the child at once, so the destructor of dir and the rest of the test
                // program run only in the parent.
                _exit(0);
            } catch (...) {
                _exit(1);
            }
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    DataProtector protector(key);
    for (int i = 0; i < kChildren; ++i)
        EXPECT_EQ(protector.Unprotect(test::ReadFile(dir / ("blob" + std::to_string(i)))), "child " + std::to_string(i));
}

// A creation killed before its link leaves machine.key.XXXXXX behind (0600, at most 32 bytes).
// One in the making is locked by its creator and stays; files that only look alike stay too.
TEST(DataProtection, LeftoverTemporaryKeyFilesAreRemovedButOneInTheMakingStays) {
    TempDir dir;
    const auto key = dir / "machine.key";
    struct File {
        const char* name;
        std::size_t size;
        mode_t mode;
        bool removed;
    };
    const std::vector<File> files = {
        {"machine.key.k1lled", 32, 0600, true},
        {"machine.key.Empty0", 0, 0600, true},
        {"machine.key.l0cked", 16, 0600, false},   // its creator still holds the lock
        {"machine.key.notes1", 100, 0600, false},  // larger than a key
        {"machine.key.shared", 0, 0644, false},    // not a private file
        {"machine.key.bak", 4, 0600, false},
        {"machine.key.toolong", 4, 0600, false},
        {"other.key.abcdef", 4, 0600, false},
    };
    for (const File& f : files) {
        test::WriteFile(dir / f.name, std::string(f.size, 'x'));
        // The mode is set after writing because the mode of a newly created file depends on the
        // umask.
        ASSERT_EQ(::chmod((dir / f.name).c_str(), f.mode), 0);
    }
    test::WriteFile(dir / "elsewhere", "target of a link");
    ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "machine.key.linked").c_str()), 0);
    // A flock belongs to the open file description, so this lock also blocks a descriptor that
    // RemoveLeftoverKeyFiles opens within this same process.
    const int held = ::open((dir / "machine.key.l0cked").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    // The two are machine.key.k1lled and machine.key.Empty0, the entries marked as removed.
    EXPECT_EQ(RemoveLeftoverKeyFiles(key), 2u);
    for (const File& f : files) EXPECT_EQ(!std::filesystem::exists(dir / f.name), f.removed) << f.name;
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "machine.key.linked"));
    EXPECT_TRUE(std::filesystem::exists(dir / "elsewhere"));
    ::close(held);

    // Once its creator is gone, the locked one is a leftover too; the key itself never is.
    DataProtector protector(key);
    const std::string blob = protector.Protect("secret");
    // Closing held released the lock, so machine.key.l0cked is the one file counted now. The blob
    // must still open afterwards, which shows that the key survived.
    EXPECT_EQ(RemoveLeftoverKeyFiles(key), 1u);
    EXPECT_EQ(protector.Unprotect(blob), "secret");
    EXPECT_EQ(RemoveLeftoverKeyFiles(dir / "no" / "such" / "machine.key"), 0u);
}

}  // namespace
}  // namespace corvane
