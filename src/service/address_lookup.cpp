#include "service/address_lookup.h"

#include "core/service_name.h"
#include "platform/event_log.h"

namespace corvane {

std::string PageForLog(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos || scheme == 0) return "(address not shown)";
    const std::size_t hostStart = scheme + 3;
    const std::string authority = url.substr(hostStart, url.find_first_of("/?#", hostStart) - hostStart);
    // From u:p@host:81 only host:81 stays. The last @ counts, so a login that holds one itself is
    // dropped whole; without an @, rfind gives npos and npos + 1 is 0, which keeps the full
    // authority.
    return url.substr(0, hostStart) + authority.substr(authority.rfind('@') + 1);
}

AddressLookup::AddressLookup(PublicIPLookup& http, AddressFamily family, Clock clock)
    : http_(http), family_(family), clock_(std::move(clock)) {}

std::string AddressLookup::Lookup(const std::vector<std::string>& pages, bool strict) {
    const LookupNetwork network = family_ == AddressFamily::IPv6 ? LookupNetwork::IPv6Only : LookupNetwork::Any;
    std::string reasons;
    lastFailure_.clear();
    for (const std::string& page : pages) {
        PageAnswer answer = http_.FetchPage(page, network);
        // Returns before ReportFailure, so a stop leaves failing_ as it was, and the reasons
        // gathered so far are dropped.
        if (answer.stopped) {
            lastFailure_ = "the service is stopping";
            return {};
        }
        std::string failure;
        if (!answer.ok) {
            failure = answer.failure;
        } else if (answer.body.empty()) {
            failure = "empty reply";
        } else if (!strict) {
            ReportRecovery(page);
            return std::move(answer.body);
        } else if (auto address = StrictAddress(answer.body, family_)) {
            ReportRecovery(page);
            return *address;
        } else {
            ReportRejected(page, answer.body);
            failure = "the reply is not an " + std::string(FamilyName(family_)) + " address";
        }
        if (!reasons.empty()) reasons += "; ";
        reasons += PageForLog(page) + ": " + failure;
    }
    ReportFailure(reasons);
    lastFailure_ = reasons;
    return {};
}

void AddressLookup::ReportRejected(const std::string& page, const std::string& reply) {
    const auto now = clock_();
    auto it = rejectionReported_.find(page);
    if (it != rejectionReported_.end() && now - it->second < kReportEvery) return;
    rejectionReported_[page] = now;
    WriteEventLog(kServiceName, EventType::Warning,
                  "Public " + std::string(FamilyName(family_)) + " address lookup: the reply of " + PageForLog(page) +
                      " is not an " + std::string(FamilyName(family_)) + " address and was ignored (" +
                      std::to_string(reply.size()) + " bytes): \"" + PrintableReply(reply) + "\"");
}

void AddressLookup::ReportFailure(const std::string& reasons) {
    const auto now = clock_();
    if (failing_ && now - failureReported_ < kReportEvery) return;
    WriteEventLog(kServiceName, EventType::Warning,
                  "Public " + std::string(FamilyName(family_)) + " address lookup " +
                      (failing_ ? "still fails" : "failed") + ": " + reasons);
    failing_ = true;
    failureReported_ = now;
}

void AddressLookup::ReportRecovery(const std::string& page) {
    if (!failing_) return;
    failing_ = false;
    WriteEventLog(kServiceName, EventType::Information,
                  "Public " + std::string(FamilyName(family_)) + " address lookup works again: " + PageForLog(page) +
                      " answered");
}

}  // namespace corvane
