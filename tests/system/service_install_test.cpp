// INSTALL and UNINSTALL of the real CorvaneService against a unit folder and hive of the
// test's own. UNINSTALL ends desktop programs, so every run of the service happens in a process
// namespace of its own: the suite never ends a program it did not start.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/registry.h"
#include "support/test_support.h"

namespace corvane {
namespace {

// Runs the real service program with its install and uninstall switches and checks the exit code,
// the printed text and what is left on disk. Each test has two temporary folders, one for the unit
// file and one for the hive and event log, and env() points the program at both. Run() puts the
// command in a process namespace of its own and collects code and output, while the tests look at
// the unit file and the hive directly. State carries over between the runs of one test, so their
// order matters.
class ServiceInstall : public ::testing::Test {
protected:
    struct Result {
        int code;
        std::string out;  // stdout and stderr together
    };

    void SetUp() override {
        // The probe uses the same unshare options as InOwnPidNamespace, so a machine that cannot
        // run the real commands skips the tests instead of failing them.
        if (test::RunCommand({"unshare", "--pid", "--fork", "--mount-proc", "true"}) != 0) {
            GTEST_SKIP() << "cannot make a process namespace here (needs root and unshare)";
        }
    }

    // Only children of unshare enter the new process namespace, hence --fork. With --mount-proc,
    // /proc lists that namespace's processes alone, so a search through it cannot find programs
    // outside.
    static std::vector<std::string> InOwnPidNamespace(std::vector<std::string> args) {
        args.insert(args.begin(), {"unshare", "--pid", "--fork", "--mount-proc"});
        return args;
    }

    Result Run(const std::vector<std::string>& switches) {
        std::vector<std::string> args = {program().string()};
        args.insert(args.end(), switches.begin(), switches.end());
        Result r;
        r.code = test::RunCommand(InOwnPidNamespace(args), &r.out, env());
        return r;
    }

    // Built anew on each call, so a test can change one entry in its own copy.
    std::map<std::string, std::string> env() const {
        return {{"CORVANE_SYSTEMD_DIR", unitDir.path().string()},
                {"CORVANE_REGISTRY", (dataDir / "registry.db").string()},
                {"CORVANE_EVENT_LOG", (dataDir / "events").string()}};
    }

    static std::filesystem::path program() { return test::BinDir() / "CorvaneService"; }
    std::filesystem::path unitFile() const { return unitDir / "CorvaneSvc.service"; }

    std::vector<RegistryValue> Providers() {
        Hive hive(dataDir / "registry.db");
        return hive.EnumValues(kProvidersKey);
    }

    test::TempDir unitDir;
    test::TempDir dataDir;
};

TEST_F(ServiceInstall, InstallWritesTheUnitAndSeedsTheCarrierTableOnce) {
    Result r = Run({"/INSTALL"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "Service installed successfully\n");
    const std::string unit = test::ReadFile(unitFile());
    EXPECT_NE(unit.find("Description=CorvaneService\n"), std::string::npos);
    EXPECT_NE(unit.find("Type=notify\n"), std::string::npos);
    EXPECT_NE(unit.find("ExecStart=\"" + std::filesystem::canonical(program()).string() + "\"\n"), std::string::npos);
    EXPECT_NE(unit.find("WantedBy=multi-user.target\n"), std::string::npos);
    const auto seeded = Providers();
    // With at least two values, deleting one below leaves a table that is not empty, so the later
    // install meets a table that exists but is incomplete.
    EXPECT_GT(seeded.size(), 1u);

    // An administrator's own table is left alone by a later install.
    {
        // The block ends the hive object's life before the program runs again on the same file.
        Hive hive(dataDir / "registry.db");
        hive.DeleteValue(kProvidersKey, seeded.front().name);
    }
    // The uninstall has to come first, because an install over an existing unit fails. Had either
    // run rebuilt the table, the count would be back at seeded.size().
    ASSERT_EQ(Run({"-uninstall", "-silent"}).code, 0);
    ASSERT_EQ(Run({"-install", "-silent"}).code, 0);
    EXPECT_EQ(Providers().size(), seeded.size() - 1);
}

TEST_F(ServiceInstall, SwitchesInAnyCaseAndSilentOnlyOnSuccess) {
    // The steps share one unit folder and build on each other: install, refused second install,
    // uninstall, refused second uninstall. Reordering them changes the expected results.
    struct Step {
        std::vector<std::string> switches;
        int code;
        std::string out;
        bool unitAfter;
    } steps[] = {
        {{"-Install", "/silent"}, 0, "", true},
        {{"/install", "-SILENT"}, 1,
         "Service \"CorvaneService\" failed to install with error: \"The specified service already exists.\"\n", true},
        {{"/UnInstall"}, 0, "Service uninstalled successfully\n", false},
        {{"-UNINSTALL", "/Silent"}, 1,
         "Service \"CorvaneService\" failed to uninstall with error: \"The specified service does not exist as an "
         "installed service.\"\n",
         false},
        {{"install"}, 1, "", false},  // not a switch: runs as a service, which fails by hand
    };
    for (const Step& s : steps) {
        Result r = Run(s.switches);
        EXPECT_EQ(r.code, s.code) << s.switches[0];
        if (s.switches[0] != "install") {
            EXPECT_EQ(r.out, s.out) << s.switches[0];
        }
        EXPECT_EQ(std::filesystem::exists(unitFile()), s.unitAfter) << s.switches[0];
    }
}

TEST_F(ServiceInstall, MissingUnitFolderIsReported) {
    std::map<std::string, std::string> e = env();
    e["CORVANE_SYSTEMD_DIR"] = (unitDir / "missing").string();
    std::string out;
    // The message appears in spite of /SILENT, which holds back only the success text.
    EXPECT_EQ(test::RunCommand(InOwnPidNamespace({program().string(), "/INSTALL", "/SILENT"}), &out, e), 1);
    EXPECT_EQ(out, "No such file or directory\n");
    EXPECT_EQ(test::RunCommand(InOwnPidNamespace({program().string(), "/UNINSTALL"}), &out, e), 1);
    EXPECT_EQ(out, "No such file or directory\n");
}

TEST_F(ServiceInstall, UninstallEndsTheDesktopProgramsOfItsOwnInstallationOfEveryUser) {
    // An installation of its own: a copy of the service with stand-ins for the desktop program
    // beside it and elsewhere, readable by the other user that runs one of them.
    const std::filesystem::path root = dataDir / "opt";
    // create_directory makes one level at a time, so the empty suffix, which stands for root
    // itself, has to come first.
    for (const char* folder : {"", "/inst", "/other"}) std::filesystem::create_directory(root.string() + folder);
    // Execute permission alone lets the other user pass through each folder on the path and run a
    // program there, without listing or writing anything.
    for (const auto& folder : {dataDir.path(), root, root / "inst", root / "other"}) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                                 std::filesystem::perms::others_exec);
    }
    std::filesystem::copy_file(program(), root / "inst" / "CorvaneService");
    // Two sleeps run from inst/Corvane, one of them as user 65534. The other three differ from it
    // only in case, in a longer name or in the folder. started() waits until /proc/PID/exe names
    // the copied program: just after the fork it is still bash or setpriv, and an uninstall at
    // that moment would not recognise the process.
    const std::string script = R"sh(
        set -u
        r=$(realpath "$1")
        for f in inst/Corvane inst/corvane inst/Corvane2 other/Corvane; do cp /bin/sleep "$r/$f"; done
        "$r/inst/Corvane" 300 & own=$!
        setpriv --reuid=65534 --regid=65534 --clear-groups "$r/inst/Corvane" 300 & users=$!
        "$r/inst/corvane" 300 & othercase=$!
        "$r/inst/Corvane2" 300 & longer=$!
        "$r/other/Corvane" 300 & elsewhere=$!
        started() { local end=$((SECONDS + 60)); until [ "$(readlink /proc/$1/exe)" = "$2" ]; do [ $SECONDS -lt $end ] || return; sleep 0.05; done; }
        started $own "$r/inst/Corvane"; started $users "$r/inst/Corvane"; started $elsewhere "$r/other/Corvane"
        started $othercase "$r/inst/corvane"; started $longer "$r/inst/Corvane2"
        "$r/inst/CorvaneService" /UNINSTALL
        echo "uninstall=$?"
        wait $own; echo "own=$?"
        wait $users; echo "users=$?"
        for p in othercase longer elsewhere; do kill -0 ${!p} && echo "$p=running"; done
        kill $othercase $longer $elsewhere
    )sh";
    // Installed by the original program and uninstalled by the copy: both use the unit folder from
    // env(), so the copy finds a unit to remove.
    ASSERT_EQ(Run({"/INSTALL", "/SILENT"}).code, 0);
    std::string out;
    // With bash -c, the word after the script becomes $0 and root becomes $1.
    int code = test::RunCommand(InOwnPidNamespace({"bash", "-c", script, "bash", root.string()}), &out, env());
    EXPECT_EQ(code, 0) << out;
    // A status of 143 is 128 + 15, so wait reports an end by SIGTERM. The other three still answer
    // kill -0 after the uninstall.
    EXPECT_EQ(out,
              "Service uninstalled successfully\n"
              "uninstall=0\nown=143\nusers=143\nothercase=running\nlonger=running\nelsewhere=running\n");
    EXPECT_FALSE(std::filesystem::exists(unitFile()));
}

}  // namespace
}  // namespace corvane
