/*
 * Checks the text of the service's systemd unit and its way in and out of a unit folder. The
 * expected unit is derived from the one in the source tree, so the two cannot drift apart, and
 * awkward program paths are tried against systemd's quoting. Install and uninstall run in
 * temporary folders, where a repeated call must fail with a fixed message and leave an existing
 * unit as it was. The last tests look for a packaged unit in a list of folders and check the text
 * that refuses to work beside one.
 */
#include "platform/systemd_unit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/errors.h"
#include "support/test_support.h"

namespace corvane {
namespace {

// The package's hardened unit, with this program in it: nothing of the sandbox is lost.
TEST(UnitFileText, IsThePackagesUnitWithThisProgram) {
    const std::string packaged = test::ReadFile(std::filesystem::path(CORVANE_SOURCE_DIR) / "packaging" / "CorvaneSvc.service");
    test::TempDir dir;
    // Empty files will do, as nothing is run; corvanectl only has to exist beside the program for
    // the reload line to name it.
    test::WriteFile(dir / "CorvaneService", "");
    test::WriteFile(dir / "corvanectl", "");
    const std::string program = (dir / "CorvaneService").string();
    const std::string text = UnitFileText(program);
    std::string expected = packaged;
    // The line feed in the search ties the match to the start of a line, and at + 1 leaves it in
    // place. With "\nExecStart=x\n" found at 0, the next line feed is at 12, so 12 - 0 - 1 = 11
    // characters are replaced. A failed ASSERT leaves only the lambda, not the test.
    auto replaceLine = [&expected](const std::string& start, const std::string& line) {
        const std::size_t at = expected.find("\n" + start);
        ASSERT_NE(at, std::string::npos) << start;
        expected.replace(at + 1, expected.find('\n', at + 1) - at - 1, line);
    };
    replaceLine("ExecStart=", "ExecStart=\"" + program + "\"");
    replaceLine("ExecReload=", "ExecReload=\"" + (dir / "corvanectl").string() + "\" reload");
    // No socket unit comes with it: the service binds the port itself.
    for (const std::string line : {"Requires=CorvaneSvc.socket\n", "After=CorvaneSvc.socket\n"}) {
        const std::size_t at = expected.find("\n" + line);
        ASSERT_NE(at, std::string::npos) << line;
        // The line's own line feed goes with it, so no blank line stays behind and the comparison
        // below can be exact.
        expected.erase(at + 1, line.size());
    }
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.find("CorvaneSvc.socket"), std::string::npos);
    // The comparison above would still hold if the packaged unit itself lost one of these lines,
    // so they are named here one by one.
    for (const char* line : {"\nType=notify\n", "\nUser=_corvane\n", "\nProtectSystem=strict\n", "\nNoNewPrivileges=yes\n",
                             "\nWantedBy=multi-user.target\n", "\nAlias=corvane.service\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    // Without corvanectl beside it, a reload is SIGHUP; from a home folder the sandbox reads it.
    std::filesystem::remove(dir / "corvanectl");
    EXPECT_NE(UnitFileText(program).find("\nExecReload=/bin/kill -HUP $MAINPID\n"), std::string::npos);
    // With ProtectHome=yes the service could not see a program under /home and would not start;
    // read-only lets it run from there but write nothing.
    const std::string home = UnitFileText("/home/me/corvane/CorvaneService");
    EXPECT_NE(home.find("\nProtectHome=read-only\n"), std::string::npos);
    EXPECT_EQ(home.find("\nProtectHome=yes\n"), std::string::npos);
}

TEST(SystemUsersLines, AreThePackagesWithoutComments) {
    // In the sysusers format g makes the group, u the user and m puts the user into the group; the
    // dash leaves the numeric id to the system.
    const std::vector<std::string> expected = {"g corvane -",
                                               "u _corvane - \"Corvane public address watcher\" /var/lib/corvane /usr/sbin/nologin",
                                               "m _corvane corvane"};
    EXPECT_EQ(SystemUsersLines(), expected);
}

// Inside the quotes, systemd still expands % and $ and reads backslash escapes, so the first two
// are doubled and a quote or backslash gets a backslash: 100% becomes 100%%.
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
    // A line break would end ExecStart and let the rest of the path become a directive of its own,
    // so such a path is refused instead of escaped.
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
    // The mask drops the file type bits; what is left must be exactly 0644, readable by all and
    // writable by the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    try {
        // A different program path is used on purpose: had the second call overwritten the unit,
        // the comparison after it would show the new path.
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
        // The text the C library gives for ENOENT, passed on without a prefix or the path.
        EXPECT_STREQ(e.what(), "No such file or directory");
    }
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// The order of the list decides: the unit is first found in the second folder, and once the first
// folder holds one too, that one wins.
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
    // The path appears in the message just as it was passed in, while the systemctl advice uses
    // the unit's plain name.
    EXPECT_EQ(PackagedUnitRefusal("/lib/systemd/system/CorvaneSvc.service"),
              "The package corvane provides this service as /lib/systemd/system/CorvaneSvc.service: manage it with "
              "systemctl (enable, disable, start, stop CorvaneSvc.service), or remove the package.");
}

}  // namespace
}  // namespace corvane
