/*
 * Checks the figures the service gathers about itself, the Prometheus text made from them and the
 * files that hold it. The text tests feed a FleetMetrics object, take its figures with Read and
 * pass them to MetricsText together with the addresses and, where wanted, DNS figures. They
 * compare the resulting string and touch no disk. The file tests work in temporary folders and
 * check how a metrics file is replaced, which paths are refused and how the last path written is
 * remembered.
 */
#include "service/fleet_metrics.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <stdexcept>
#include <utility>

#include "support/test_support.h"

namespace corvane {
namespace {

TEST(FleetMetrics, TextHasEverySeriesWithHelpAndTypeAndEscapedLabels) {
    FleetMetrics metrics;
    metrics.NoteCheck(1765872900);
    metrics.NoteCheckInterval(std::chrono::minutes(30));
    metrics.CountLookupFailure();
    metrics.CountLookupFailure();
    metrics.CountAlert(AlertChannel::Email, true);
    metrics.CountAlert(AlertChannel::SMS, false);
    metrics.CountAlert(AlertChannel::Webhook, true);
    metrics.CountAlert(AlertChannel::Webhook, true);
    // Channels given by name appear in the order they were first counted, after the three fixed
    // ones: ntfy comes before discord, which sorting by name would reverse. Each gets a line for
    // both results, so discord shows failed 0 although it never failed.
    metrics.CountAlert("ntfy", false);
    metrics.CountAlert("discord", true);
    metrics.CountAlert("ntfy", true);
    metrics.CountHealthCheckFailure();
    // An alert that throws counts as failed, and the exception still reaches the caller. This call
    // is the only source of the failed 1 for email in the text below.
    EXPECT_THROW(CountedAlert(metrics, AlertChannel::Email, []() -> bool { throw std::runtime_error("x"); }),
                 std::runtime_error);

    // The first address holds what a label must not contain as it is: quotes and a backslash,
    // which get a backslash in front, a line break, which becomes \n, and a byte that is not valid
    // UTF-8, which becomes the replacement character EF BF BD. The repeated IPv6 entry must give
    // one line and not two, and the entry with no address and no time gives none.
    const std::string text = MetricsText(metrics.Read(), {{"203.0.113.5 \"a\\b\"\n\xff", "ipv4", 1765872000},
                                                          {"2001:db8::1", "ipv6", 1765871000},
                                                          {"2001:db8::1", "ipv6", 1765871000},
                                                          {"", "ipv6"}});
    // The comparison covers the full text, so the order of the series, their help lines and the
    // zero counts are all fixed. A new series or a changed wording has to be entered here as well.
    // The interval noted as 30 minutes appears as 1800 seconds.
    EXPECT_EQ(text,
              "# HELP corvane_public_ip_info The public IP address last detected, as a label.\n"
              "# TYPE corvane_public_ip_info gauge\n"
              "corvane_public_ip_info{address=\"203.0.113.5 \\\"a\\\\b\\\"\\n\xef\xbf\xbd\",family=\"ipv4\"} 1\n"
              "corvane_public_ip_info{address=\"2001:db8::1\",family=\"ipv6\"} 1\n"
              "# HELP corvane_last_check_timestamp_seconds When the last check ended, in Unix time.\n"
              "# TYPE corvane_last_check_timestamp_seconds gauge\n"
              "corvane_last_check_timestamp_seconds 1765872900\n"
              "# HELP corvane_check_interval_seconds The time between two checks of the timer, in seconds.\n"
              "# TYPE corvane_check_interval_seconds gauge\n"
              "corvane_check_interval_seconds 1800\n"
              "# HELP corvane_last_change_timestamp_seconds When the service last saw the public IP address "
              "of the family change, in Unix time.\n"
              "# TYPE corvane_last_change_timestamp_seconds gauge\n"
              "corvane_last_change_timestamp_seconds{family=\"ipv4\"} 1765872000\n"
              "corvane_last_change_timestamp_seconds{family=\"ipv6\"} 1765871000\n"
              "# HELP corvane_lookup_failures_total Checks whose address lookup gave no answer.\n"
              "# TYPE corvane_lookup_failures_total counter\n"
              "corvane_lookup_failures_total 2\n"
              "# HELP corvane_alerts_total Alerts by channel and result.\n"
              "# TYPE corvane_alerts_total counter\n"
              "corvane_alerts_total{channel=\"email\",result=\"sent\"} 1\n"
              "corvane_alerts_total{channel=\"email\",result=\"failed\"} 1\n"
              "corvane_alerts_total{channel=\"sms\",result=\"sent\"} 0\n"
              "corvane_alerts_total{channel=\"sms\",result=\"failed\"} 1\n"
              "corvane_alerts_total{channel=\"webhook\",result=\"sent\"} 2\n"
              "corvane_alerts_total{channel=\"webhook\",result=\"failed\"} 0\n"
              "corvane_alerts_total{channel=\"ntfy\",result=\"sent\"} 1\n"
              "corvane_alerts_total{channel=\"ntfy\",result=\"failed\"} 1\n"
              "corvane_alerts_total{channel=\"discord\",result=\"sent\"} 1\n"
              "corvane_alerts_total{channel=\"discord\",result=\"failed\"} 0\n"
              "# HELP corvane_healthcheck_failures_total Health check pings that failed.\n"
              "# TYPE corvane_healthcheck_failures_total counter\n"
              "corvane_healthcheck_failures_total 1\n");
}

TEST(FleetMetrics, BeforeAnyCheckTheTimesAndAddressesAreLeftOut) {
    const std::string text = MetricsText(FleetMetrics().Read(), {{"", "ipv4"}});
    // The brace, or the line break in front of the name in the checks below, picks out sample
    // lines only. The HELP and TYPE lines contain the same names, but after a # and a word.
    EXPECT_EQ(text.find("corvane_public_ip_info{"), std::string::npos);
    EXPECT_EQ(text.find("\ncorvane_last_check_timestamp_seconds "), std::string::npos);
    EXPECT_EQ(text.find("\ncorvane_last_change_timestamp_seconds{"), std::string::npos);
    EXPECT_EQ(text.find("\ncorvane_check_interval_seconds "), std::string::npos);
    // Counters differ from times: zero failures is a true figure before the first check, so the
    // line is there from the start.
    EXPECT_NE(text.find("corvane_lookup_failures_total 0\n"), std::string::npos);
}

// The DNS series follow the others, only when there are DNS figures: without entries the
// file is as it was.
TEST(FleetMetrics, DnsSeriesOnlyWithDnsFigures) {
    // The figures are read once and used for all three texts, so any difference between the texts
    // comes from the DNS part alone.
    const FleetMetrics::Figures figures = FleetMetrics().Read();
    const std::string plain = MetricsText(figures, {{"203.0.113.5", "ipv4"}});
    EXPECT_EQ(MetricsText(figures, {{"203.0.113.5", "ipv4"}}, DnsMetrics{}), plain);
    DnsMetrics dns;
    // Updates are counted per pair of entry and result. The second entry has a quote in its name
    // to show that these labels are escaped too.
    dns.updates[{"home", "success"}] = 2;
    dns.updates[{"q\"uote", "retry"}] = 1;
    // One entry may set both an A and an AAAA record for the same host, and each gets its own
    // line.
    dns.records = {{"home", "home.example.org", "A", "203.0.113.5"}, {"home", "home.example.org", "AAAA", "2001:db8::5"}};
    // Putting the plain text in front proves that the DNS series are only appended and that
    // nothing before them changes.
    EXPECT_EQ(MetricsText(figures, {{"203.0.113.5", "ipv4"}}, dns),
              plain +
                  "# HELP corvane_dns_updates_total DNS record updates by entry and result.\n"
                  "# TYPE corvane_dns_updates_total counter\n"
                  "corvane_dns_updates_total{entry=\"home\",result=\"success\"} 2\n"
                  "corvane_dns_updates_total{entry=\"q\\\"uote\",result=\"retry\"} 1\n"
                  "# HELP corvane_dns_record_info The address each DNS entry last set, as labels.\n"
                  "# TYPE corvane_dns_record_info gauge\n"
                  "corvane_dns_record_info{entry=\"home\",hostname=\"home.example.org\",type=\"A\",address=\"203.0.113.5\"} 1\n"
                  "corvane_dns_record_info{entry=\"home\",hostname=\"home.example.org\",type=\"AAAA\","
                  "address=\"2001:db8::5\"} 1\n");
}

// The interval in force, the latest one noted: whole seconds as integers, an override in
// milliseconds (CORVANE_CHECK_INTERVAL_MS) as a decimal the collector reads.
TEST(FleetMetrics, CheckIntervalInSeconds) {
    // The fraction has to keep its place value: 2050 ms leaves 50 thousandths, written as 050 and
    // then shortened to 2.05, where a missing zero would give 2.5. The last case is the largest
    // signed 32-bit number of milliseconds.
    const std::pair<std::chrono::milliseconds, const char*> cases[] = {
        {std::chrono::minutes(1), "60"},           {std::chrono::minutes(5), "300"},
        {std::chrono::hours(24), "86400"},         {std::chrono::milliseconds(1000), "1"},
        {std::chrono::milliseconds(1500), "1.5"},  {std::chrono::milliseconds(2050), "2.05"},
        {std::chrono::milliseconds(300), "0.3"},   {std::chrono::milliseconds(1), "0.001"},
        {std::chrono::milliseconds(2147483647), "2147483.647"},
    };
    FleetMetrics metrics;
    for (const auto& [interval, seconds] : cases) {
        // One hour is noted first in each round. If the second call did not replace it, the text
        // would show 3600, which none of the cases expects.
        metrics.NoteCheckInterval(std::chrono::hours(1));
        metrics.NoteCheckInterval(interval);
        const std::string text = MetricsText(metrics.Read(), {});
        // The line break after the number matters: without it, the expected 1 would also match
        // 1.5.
        EXPECT_NE(text.find("\ncorvane_check_interval_seconds " + std::string(seconds) + "\n"), std::string::npos)
            << text;
    }
}

TEST(FleetMetrics, AddressFamilyGoesByTheColon) {
    EXPECT_EQ(AddressFamilyOf("203.0.113.5"), "ipv4");
    EXPECT_EQ(AddressFamilyOf("2001:db8::1"), "ipv6");
}

TEST(FleetMetrics, StoredChangeTimesAreWholeNumbersOnly) {
    EXPECT_EQ(ChangeTimeFromText("1765872000"), std::optional<std::time_t>(1765872000));
    // Only digits are accepted, so a sign, a leading space, a letter or a decimal point makes the
    // whole text invalid instead of being skipped or cut off. The last one, nineteen nines, is
    // above the largest signed 64-bit number, 9223372036854775807.
    for (const char* bad : {"", "-5", "17658x", " 1765872000", "1765872000.5", "9999999999999999999"}) {
        EXPECT_FALSE(ChangeTimeFromText(bad).has_value()) << bad;
    }
}

// The path the service last wrote to, for a purge: kept as one line, rewritten only on a change,
// and never a path the setting may not name.
TEST(MetricsFile, TheRecordHoldsTheLastFileWritten) {
    test::TempDir dir;
    const auto record = dir / "metrics-file";
    RecordMetricsFile(record, "/var/lib/prometheus/node-exporter/corvane.prom");
    EXPECT_EQ(test::ReadFile(record), "/var/lib/prometheus/node-exporter/corvane.prom\n");
    // The inode number identifies the file behind the name. Replacing the record with a new file
    // renamed over it would give the name another number.
    struct stat before {};
    ASSERT_EQ(::stat(record.c_str(), &before), 0);
    RecordMetricsFile(record, "/var/lib/prometheus/node-exporter/corvane.prom");
    struct stat after {};
    ASSERT_EQ(::stat(record.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino) << "an unchanged path is not written again";
    RecordMetricsFile(record, "/srv/metrics/corvane.prom");
    EXPECT_EQ(test::ReadFile(record), "/srv/metrics/corvane.prom\n");
    // The path does not end in .prom, so it is refused before the record is touched, and the
    // earlier path is still there afterwards.
    EXPECT_THROW(RecordMetricsFile(record, "/etc/passwd"), std::runtime_error);
    EXPECT_EQ(test::ReadFile(record), "/srv/metrics/corvane.prom\n");
    // The record is the only entry in the folder, so neither the rewriting nor the refusal left a
    // temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(MetricsFile, ReplacesTheFileWholeWithMode0644WhateverTheUmask) {
    test::TempDir dir;
    const auto file = dir / "corvane.prom";
    // The old text is longer than the new one, so writing over it without cutting the file would
    // leave a visible tail.
    test::WriteFile(file, "old contents that are longer than the new ones\n");
    ::chmod(file.c_str(), 0600);
    // Under this umask a file created with 0644 would end up as 0600, so the mode has to be set
    // explicitly. The umask belongs to the whole process and is put back straight after the write,
    // before any check can leave the test.
    const mode_t old = ::umask(077);
    WriteMetricsFile(file, "new\n");
    ::umask(old);
    EXPECT_EQ(test::ReadFile(file), "new\n");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type and keeps the permission bits along with the set-user,
    // set-group and sticky bits, so none of those may be set either.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no temporary left
}

TEST(MetricsFile, RefusesPathsThatAreNotPromFilesAndReportsFailures) {
    test::TempDir dir;
    // Three ways to be refused: a path that is not absolute, a name without the .prom ending, and
    // a name that is nothing but the ending. The writer must refuse them as well, not just the
    // check on its own.
    for (const std::string& bad : std::vector<std::string>{"corvane.prom", (dir / "passwd").string(), (dir / ".prom").string()}) {
        EXPECT_TRUE(MetricsFileProblem(bad).has_value()) << bad;
        EXPECT_THROW(WriteMetricsFile(bad, "x\n"), std::runtime_error) << bad;
    }
    EXPECT_FALSE(MetricsFileProblem(dir / "corvane.prom").has_value());
    try {
        // The path itself is acceptable here, but its folder does not exist. The writer does not
        // create it, and the error carries the system's reason.
        WriteMetricsFile(dir / "missing" / "corvane.prom", "x\n");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
    }
    // Nothing may remain after these failures: no refused file, no temporary file and no folder
    // named missing.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace corvane
