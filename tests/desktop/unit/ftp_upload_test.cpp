/*
 * Runs FtpUploadFile against a test FTP server and checks the result from three sides: the file
 * that appears in the server's home directory, the status lines the callback received, and the
 * error thrown. A successful upload always lands as corvane.html, whatever the local name was. The
 * fixture supplies working options, and the failure tests spoil one field of a copy, so a failure
 * can be put down to that field.
 */
#include "desktop/ftp_upload.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/ftp_test_server.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using test::FtpTestServer;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

class FtpUploadTest : public ::testing::Test {
protected:
    // Builds a new object on each call, so a test can change its copy without affecting the next
    // upload.
    FtpUploadOptions Options() const {
        FtpUploadOptions o;
        o.host = "127.0.0.1";
        o.port = server_.port();
        o.username = server_.user();
        o.password = server_.password();
        return o;
    }
    // The callback holds a pointer to the fixture and only appends. A test that runs several
    // recorded uploads has to clear statuses_ between them.
    FtpStatusCallback Recorder() {
        return [this](const std::string& s) { statuses_.push_back(s); };
    }

    FtpTestServer server_;
    TempDir local_;
    std::vector<std::string> statuses_;
};

TEST_F(FtpUploadTest, UploadsBytesUnchangedInActiveModeAndReportsEveryStep) {
    // CR LF, a lone LF, a NUL and high bytes: any text-mode conversion would change them.
    const std::string content = std::string("<html>\r\nline\nnul:") + '\0' + "\xff\xfe end\r\n";
    // The NUL is added as a char because a literal converted to std::string stops at its first
    // NUL. The space after \xfe matters too: without it the "e" of "end" would be read as another
    // hex digit.
    WriteFile(local_ / "page.html", content);

    FtpUploadFile(Options(), local_ / "page.html", Recorder());

    EXPECT_EQ(ReadFile(server_.home() / "corvane.html"), content);
    // The whole list is compared, so a missing, extra or reordered status fails the test.
    const std::vector<std::string> expected = {
        "Resolving host name 127.0.0.1.",
        "Connecting to 127.0.0.1 port " + std::to_string(server_.port()) + ".",
        "Connected.",
        "Transfer started.",
        "Transfer complete.",
        "Disconnecting.",
        "Disconnected.",
    };
    EXPECT_EQ(statuses_, expected);
}

TEST_F(FtpUploadTest, ReplacesTheRemoteFileAndReadsNoOtherName) {
    // The old content is longer than the new, so overwriting without truncating would leave a
    // visible tail after "new".
    WriteFile(server_.home() / "corvane.html", "old content that is longer than the new one");
    WriteFile(local_ / "corvane.html", "new");
    FtpUploadFile(Options(), local_ / "corvane.html", {});
    EXPECT_EQ(ReadFile(server_.home() / "corvane.html"), "new");

    // A local file of zero bytes still has to replace the remote one. Existence is checked
    // separately, so that empty content cannot be confused with a missing file.
    WriteFile(local_ / "corvane.html", "");
    FtpUploadFile(Options(), local_ / "corvane.html", Recorder());
    EXPECT_TRUE(std::filesystem::exists(server_.home() / "corvane.html"));
    EXPECT_EQ(ReadFile(server_.home() / "corvane.html"), "");
    EXPECT_EQ(statuses_.back(), "Disconnected.");
}

// One way to fail: change spoils valid options, and expectedText only has to occur somewhere in
// the message. The count tells how far the upload got: 1 is resolving, 2 adds connecting, 3 adds
// connected.
struct FailureCase {
    const char* name;
    std::function<void(FtpUploadOptions&)> change;
    std::string expectedText;
    std::size_t statusesBeforeFailure;
};

TEST_F(FtpUploadTest, FailuresCarryTheClientsMessageAndStopTheStatusReports) {
    const std::uint16_t closedPort = test::FreeLoopbackPort();
    const std::vector<FailureCase> cases = {
        {"unknown host", [](FtpUploadOptions& o) { o.host = "nonexistent.invalid"; },
         "Could not resolve host: nonexistent.invalid", 1},
        // libcurl names only the code; the server's own words follow it.
        {"wrong password", [](FtpUploadOptions& o) { o.password = "wrong"; },
         "Access denied: 530. The server replied: 530 Authentication failed.", 3},
        {"unknown user", [](FtpUploadOptions& o) { o.username = "nobody"; },
         "Access denied: 530. The server replied: 530 Authentication failed.", 3},
        {"refused connection", [closedPort](FtpUploadOptions& o) { o.port = closedPort; }, "127.0.0.1", 2},
    };
    WriteFile(local_ / "page.html", "page");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        statuses_.clear();
        FtpUploadOptions options = Options();
        c.change(options);
        try {
            FtpUploadFile(options, local_ / "page.html", Recorder());
            ADD_FAILURE() << "no error";
        } catch (const FtpError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expectedText), std::string::npos) << e.what();
            // Fewer than three statuses means no connection was made, so there can be no server
            // reply to quote.
            if (c.statusesBeforeFailure < 3) {
                EXPECT_EQ(std::string(e.what()).find("replied"), std::string::npos) << "no reply, no quote";
            }
        }
        EXPECT_EQ(statuses_.size(), c.statusesBeforeFailure);
        for (const auto& s : statuses_) EXPECT_EQ(s.find("Transfer"), std::string::npos) << s;
        EXPECT_FALSE(std::filesystem::exists(server_.home() / "corvane.html"));
    }
}

// Each host carries characters that have a meaning of their own in a URL, or is empty. All must
// end in FtpError, even where the text contains the real server's address.
TEST_F(FtpUploadTest, HostTextCannotRedirectTheUpload) {
    WriteFile(local_ / "page.html", "page");
    for (const std::string host : {"127.0.0.1/other", "user@127.0.0.1", "", "127.0.0.1:21 x"}) {
        SCOPED_TRACE(host);
        FtpUploadOptions options = Options();
        options.host = host;
        EXPECT_THROW(FtpUploadFile(options, local_ / "page.html", {}), FtpError);
    }
    EXPECT_FALSE(std::filesystem::exists(server_.home() / "corvane.html"));
}

TEST_F(FtpUploadTest, AnExceptionFromTheStatusCallbackEndsTheUploadUnchanged) {
    WriteFile(local_ / "page.html", "page");
    for (const std::string stopAt : {"Resolving", "Connecting", "Connected.", "Transfer started."}) {
        SCOPED_TRACE(stopAt);
        // The previous round may have left a file behind, which would spoil this round's check;
        // remove() accepts a missing one.
        std::filesystem::remove(server_.home() / "corvane.html");
        // Matches the start of the status only, so "Connected." does not fire on "Connecting to
        // ...".
        auto callback = [&stopAt](const std::string& s) {
            if (s.rfind(stopAt, 0) == 0) throw std::logic_error("stopped at " + s);
        };
        try {
            FtpUploadFile(Options(), local_ / "page.html", callback);
            ADD_FAILURE() << "no error";
        } catch (const std::logic_error& e) {
            EXPECT_NE(std::string(e.what()).find(stopAt), std::string::npos);
        }
        // The server may have created the file when STOR began; it must never hold the page.
        if (std::filesystem::exists(server_.home() / "corvane.html")) {
            EXPECT_NE(ReadFile(server_.home() / "corvane.html"), "page");
        }
    }
}

// The empty status list shows that the local file is opened before even "Resolving" is reported.
TEST_F(FtpUploadTest, AMissingLocalFileFailsBeforeAnyConnection) {
    try {
        FtpUploadFile(Options(), local_ / "missing.html", Recorder());
        ADD_FAILURE() << "no error";
    } catch (const FtpError& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot open file"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(statuses_.empty());
}

}  // namespace
}  // namespace corvane
