#pragma once
// Desktop side of the control protocol: one command per connection to 127.0.0.1.
// Every failure is a ControlError subtype (see errors.h). Before a byte goes out, the socket
// that took the connection must be root's, the service's user's or this user's
// (platform/listener_owner.h); otherwise ControlListenerError, and nothing is sent.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/check_report.h"
#include "core/errors.h"
#include "core/text_rules.h"
#include "protocol/control_commands.h"
#include "protocol/control_framing.h"
#include "protocol/named_values.h"

namespace corvane {

struct ControlClientOptions {
    std::uint16_t port;                                   // default: env::ControlPort()
    std::optional<std::chrono::milliseconds> timeout;     // connect and each read; none = block
    ControlClientOptions();
    explicit ControlClientOptions(std::uint16_t port) : port(port) {}
};

// What a checked save learnt of the save.
enum class SaveOutcome {
    Saved,        // the service applied every value
    Unconfirmed,  // an older service: the values went with SaveSettings, which answers nothing
};

class ControlClient {
public:
    explicit ControlClient(ControlClientOptions options = {});

    StringList GetSettings();             // 22 lines expected, not checked here
    StringList UpdateStatus();            // 4 lines
    StringList GetCellularProviders();    // line 0 then provider lines; empty when none
    // The public IPv6 address, empty while the service does not watch it. Throws
    // ControlClosedError when the service is older than the command.
    std::string GetPublicIPv6();
    void SaveSettings(const StringList& list);  // the 19-line request, line 0 included
    // The same request with SaveSettingsChecked: Saved once the service has applied it,
    // ControlSaveError carrying the service's text when it could not (what it applied before
    // the failure stays applied). A service that does not know the command closes the
    // connection without a reply; then the list goes again with SaveSettings: Unconfirmed.
    SaveOutcome SaveSettingsChecked(const StringList& list);
    // The settings carried by name (the web hook's), as "Name=value" pairs. An older service
    // closes these commands without a reply: ControlClosedError. A value the service refuses
    // throws ControlSaveError with its text; the values before it stay saved.
    NamedValues GetNamedSettings();
    void SaveNamedSettings(const NamedValues& values);
    // The DNS entries with their state, each starting with "Entry=<name>" (never a secret), and
    // one request on an entry ("Action=...", "Entry=...", then settings). An older service
    // closes these without a reply: ControlClosedError; a refusal is ControlSaveError.
    NamedValues GetDnsEntries();
    void SaveDnsEntry(const NamedValues& request);
    // The history log's rows as the service reads them, and its clearing. An older service
    // closes both without a reply: ControlClosedError.
    std::vector<StringList> GetHistoryLog();
    void ClearHistoryLog();
    // Returns once the service has read its settings again and they are in force. Throws
    // ControlSaveError with the service's reason when it could not.
    void ReloadSettings();
    // A check now, answered when it has ended; the last check and the next one due. An older
    // service closes these commands without a reply: ControlClosedError. Check Now waits as
    // long as a check takes, so give it a time-out longer than the lookups' and the alerts'.
    CheckStatus CheckNow();
    CheckStatus GetLastCheck();
    // Each alert channel's last send ("Channel=<name>", then Sent, When, Reason). An older
    // service closes the command without a reply: ControlClosedError.
    NamedValues GetAlertResults();

    // Push targets and the health check address. The service keeps the URLs; the list names
    // each target by scheme and host. A refused request throws ControlSaveError with the
    // service's reason; an older service closes these commands: ControlClosedError.
    std::vector<std::string> ListNotifyTargets();
    void AddNotifyTarget(const std::string& url);
    void RemoveNotifyTarget(int number);
    void SetHealthCheckURL(const std::string& url);  // "" clears it
    struct TestOutcome {
        bool sent = false;
        std::string failure;             // empty when sent
        std::vector<std::string> lines;  // what happened, addresses as scheme and host
    };
    TestOutcome TestNotifyTargets(std::optional<int> number);  // every target without a number
    TestOutcome TestHealthCheck();

    // The conversation itself: connect, send the command line, read one counted list or
    // write one, close.
    StringList Query(ControlCommand command);
    void Send(ControlCommand command, const StringList& list);
    // The same by word, for commands this client does not know by name (an older or newer
    // service closes an unknown one without a reply).
    StringList Query(const std::string& command);
    void Send(const std::string& command, const StringList& list);
    // Sends a list and reads the counted list of the answer.
    StringList Exchange(ControlCommand command, const StringList& list);

private:
    // Sends a list of Name=value lines and reads the answer of a checked save.
    void SaveNamed(ControlCommand command, const NamedValues& values);
    // Connects and sends the command line, and the list when one is given.
    control::SocketFd Request(const std::string& command, const StringList* list);

    ControlClientOptions options_;
};

// The history as the service serves it; nullopt when it does not (a service before
// GetHistoryLog, none running, or one that does not serve this user). The callers then read the
// log beside their own program, as before.
std::optional<std::vector<StringList>> HistoryFromService(ControlClient& client);
// Clears it through the service; false when the service does not do it.
bool ClearHistoryThroughService(ControlClient& client);

}  // namespace corvane
