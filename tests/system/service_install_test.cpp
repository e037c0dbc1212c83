// INSTALL and UNINSTALL of the real CorvaneService against a unit folder and hive of the
// test's own.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/registry.h"
#include "support/test_support.h"

namespace corvane {
namespace {

class ServiceInstall : public ::testing::Test {
protected:
    struct Result {
        int code;
        std::string out;  // stdout and stderr together
    };

    Result Run(const std::vector<std::string>& switches) {
        std::vector<std::string> args = {program().string()};
        args.insert(args.end(), switches.begin(), switches.end());
        Result r;
        r.code = test::RunCommand(args, &r.out, env());
        return r;
    }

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
    EXPECT_GT(seeded.size(), 1u);

    // An administrator's own table is left alone by a later install.
    {
        Hive hive(dataDir / "registry.db");
        hive.DeleteValue(kProvidersKey, seeded.front().name);
    }
    ASSERT_EQ(Run({"-uninstall", "-silent"}).code, 0);
    ASSERT_EQ(Run({"-install", "-silent"}).code, 0);
    EXPECT_EQ(Providers().size(), seeded.size() - 1);
}

TEST_F(ServiceInstall, SwitchesInAnyCaseAndSilentOnlyOnSuccess) {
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
    EXPECT_EQ(test::RunCommand({program().string(), "/INSTALL", "/SILENT"}, &out, e), 1);
    EXPECT_EQ(out, "No such file or directory\n");
    EXPECT_EQ(test::RunCommand({program().string(), "/UNINSTALL"}, &out, e), 1);
    EXPECT_EQ(out, "No such file or directory\n");
}

TEST_F(ServiceInstall, UninstallEndsTheDesktopProgramInAnyCaseAndNothingElse) {
    // In a process namespace of its own, so no other "corvane" on this machine is touched.
    if (test::RunCommand({"unshare", "--pid", "--fork", "--mount-proc", "true"}) != 0) {
        GTEST_SKIP() << "cannot make a process namespace here (needs root and unshare)";
    }
    ASSERT_EQ(Run({"/INSTALL", "/SILENT"}).code, 0);
    const std::string script = R"(
        set -u
        d="$1"; svc="$2"
        for n in corvane CORVANE Corvane2 corvane.exe; do cp /bin/sleep "$d/$n"; done
        "$d/corvane" 300 & lower=$!
        "$d/CORVANE" 300 & upper=$!
        "$d/Corvane2" 300 & other=$!
        "$d/corvane.exe" 300 & exe=$!
        sleep 0.3
        "$svc" /UNINSTALL
        echo "uninstall=$?"
        wait $lower; echo "lower=$?"
        wait $upper; echo "upper=$?"
        kill -0 $other && echo other=running
        kill -0 $exe && echo exe=running
        kill $other $exe
    )";
    std::string out;
    int code = test::RunCommand({"unshare", "--pid", "--fork", "--mount-proc", "bash", "-c", script, "bash",
                                 dataDir.path().string(), program().string()},
                                &out, env());
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out,
              "Service uninstalled successfully\n"
              "uninstall=0\nlower=143\nupper=143\nother=running\nexe=running\n");
    EXPECT_FALSE(std::filesystem::exists(unitFile()));
}

}  // namespace
}  // namespace corvane
