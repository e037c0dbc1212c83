#include "platform/systemd_unit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/errors.h"
#include "support/test_support.h"

namespace corvane {
namespace {

TEST(UnitFileText, DescribesANotifyServiceStartedAtBootAndReloadedBySighup) {
    EXPECT_EQ(UnitFileText("/opt/corvane/CorvaneService"),
              "[Unit]\n"
              "Description=CorvaneService\n"
              "After=network-online.target\n"
              "Wants=network-online.target\n"
              "\n[Service]\n"
              "Type=notify\n"
              "ExecStart=\"/opt/corvane/CorvaneService\"\n"
              "ExecReload=/bin/kill -HUP $MAINPID\n"
              "\n[Install]\n"
              "WantedBy=multi-user.target\n");
}

TEST(UnitFileText, QuotesThePathSoItStaysOneLiteralWord) {
    struct Case {
        const char* path;
        const char* execStart;
    } cases[] = {
        {"/opt/my corvane/CorvaneService", "ExecStart=\"/opt/my corvane/CorvaneService\"\n"},
        {"/opt/a\"b/C", "ExecStart=\"/opt/a\\\"b/C\"\n"},
        {"/opt/a\\b/C", "ExecStart=\"/opt/a\\\\b/C\"\n"},
        {"/opt/100%/C", "ExecStart=\"/opt/100%%/C\"\n"},
        {"/opt/$HOME/C", "ExecStart=\"/opt/$$HOME/C\"\n"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(UnitFileText(c.path).find(c.execStart), std::string::npos) << c.path;
    }
    EXPECT_THROW(UnitFileText("/opt/a\nExecStartPre=/bin/evil/C"), CorvaneError);
}

TEST(ServiceUnit, InstallThenUninstallInAFolderOfItsOwn) {
    test::TempDir dir;
    EXPECT_FALSE(SystemdManagesUnit(dir.path()));
    InstallServiceUnit(dir.path(), "/opt/corvane/CorvaneService");
    const auto file = dir / "CorvaneSvc.service";
    EXPECT_EQ(test::ReadFile(file), UnitFileText("/opt/corvane/CorvaneService"));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    try {
        InstallServiceUnit(dir.path(), "/elsewhere/CorvaneService");
        ADD_FAILURE() << "a second install succeeded";
    } catch (const CorvaneError& e) {
        EXPECT_STREQ(e.what(), "The specified service already exists.");
    }
    EXPECT_EQ(test::ReadFile(file), UnitFileText("/opt/corvane/CorvaneService"));

    UninstallServiceUnit(dir.path());
    EXPECT_FALSE(std::filesystem::exists(file));
    try {
        UninstallServiceUnit(dir.path());
        ADD_FAILURE() << "a second uninstall succeeded";
    } catch (const CorvaneError& e) {
        EXPECT_STREQ(e.what(), "The specified service does not exist as an installed service.");
    }
}

TEST(ServiceUnit, MissingFolderFailsWithTheSystemsText) {
    test::TempDir dir;
    try {
        InstallServiceUnit(dir / "missing", "/opt/corvane/CorvaneService");
        ADD_FAILURE() << "install into a missing folder succeeded";
    } catch (const CorvaneError& e) {
        EXPECT_STREQ(e.what(), "No such file or directory");
    }
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(PackagedUnit, FoundInTheFirstPackageFolderThatHoldsIt) {
    test::TempDir lib, usrLib;
    EXPECT_EQ(PackagedUnit({lib.path(), usrLib.path()}), std::nullopt);
    test::WriteFile(usrLib / "CorvaneSvc.service", "[Unit]\n");
    EXPECT_EQ(PackagedUnit({lib.path(), usrLib.path()}), usrLib / "CorvaneSvc.service");
    test::WriteFile(lib / "CorvaneSvc.service", "[Unit]\n");
    EXPECT_EQ(PackagedUnit({lib.path(), usrLib.path()}), lib / "CorvaneSvc.service");
    // Another unit there is not ours.
    test::TempDir other;
    test::WriteFile(other / "CorvaneSvc.socket", "[Socket]\n");
    EXPECT_EQ(PackagedUnit({other.path()}), std::nullopt);
}

TEST(PackagedUnitRefusal, NamesThePackagesUnitAndWhatToDoInstead) {
    EXPECT_EQ(PackagedUnitRefusal("/lib/systemd/system/CorvaneSvc.service"),
              "The package corvane provides this service as /lib/systemd/system/CorvaneSvc.service: manage it with "
              "systemctl (enable, disable, start, stop CorvaneSvc.service), or remove the package.");
}

}  // namespace
}  // namespace corvane
