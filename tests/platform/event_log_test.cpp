/*
 * Checks that WriteEventLog appends source, type and message, separated by tabs, to the file named
 * by CORVANE_EVENT_LOG, and also writes to stderr while echo is on.
 */
#include "platform/event_log.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/test_support.h"

namespace corvane {
namespace {

TEST(EventLog, AppendsOneLinePerEntryToTheFileAndEchoesWhenAsked) {
    test::TempDir dir;
    const auto file = dir / "events";
    setenv("CORVANE_EVENT_LOG", file.c_str(), 1);

    WriteEventLog("CorvaneSvc", EventType::Error, "Service failed on start: Address already in use");
    // Each CR and each LF becomes one space, so "\r\n" leaves two and the entry stays on one line.
    WriteEventLog("CorvaneService", EventType::Warning, "first line\r\nsecond\nthird");
    SetEventLogEcho(true);
    testing::internal::CaptureStderr();
    WriteEventLog("CorvaneService", EventType::Error, "echoed");
    std::string echoed = testing::internal::GetCapturedStderr();
    // Echo and the variable belong to the whole process, so both are reset for later tests.
    SetEventLogEcho(false);
    unsetenv("CORVANE_EVENT_LOG");

    EXPECT_EQ(test::ReadFile(file),
              "CorvaneSvc\terror\tService failed on start: Address already in use\n"
              "CorvaneService\twarning\tfirst line  second third\n"
              "CorvaneService\terror\techoed\n");
    EXPECT_NE(echoed.find("echoed"), std::string::npos);
}

}  // namespace
}  // namespace corvane
