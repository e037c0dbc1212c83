#include "platform/data_protection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/errors.h"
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
    flipped[flipped.size() - 1] ^= 0x01;
    std::string nonceFlipped = blob;
    nonceFlipped[0] ^= 0x01;
    for (const std::string& bad : {flipped, nonceFlipped, blob.substr(0, 20), blob.substr(0, blob.size() - 1),
                                   std::string(), std::string("password"), blob + "x"}) {
        EXPECT_EQ(protector.Unprotect(bad), "");
    }
    elsewhere.Protect("make the other key");
    EXPECT_EQ(elsewhere.Unprotect(blob), "");
}

TEST(DataProtection, DamagedKeyFile) {
    TempDir dir;
    auto key = dir / "machine.key";
    DataProtector protector(key);
    std::string blob = protector.Protect("password");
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
    DataProtector protector(dir / "no" / "such" / "machine.key");
    EXPECT_THROW(protector.Protect("x"), CorvaneError);
}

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

}  // namespace
}  // namespace corvane
