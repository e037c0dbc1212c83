#pragma once
// An alert channel: one way of telling the owner about an address change (email, text message,
// web hook, push targets, and whatever comes next). The service holds the list of channels and
// sends every change through each of them; the desktop program and corvanectl send their test
// messages through the same channels, fed from the values they show or fetched.
#include <ctime>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "alerts/alert_messages.h"
#include "core/regional_settings.h"

namespace corvane {

// A setting's value by its row name in the settings table, in the text form the control port
// carries ("-1" or "0" for a boolean). Each caller reads from where it holds its settings: the
// service from its record and the hive, the clients from the values they show or fetched.
using SettingReader = std::function<std::string(std::string_view row)>;

// Over values by row name that the caller holds (a form's values as shown); a row missing from
// them reads as "".
SettingReader ValuesReader(std::map<std::string, std::string, std::less<>> values);

// What one message tells.
struct ChannelMessage {
    AddressFacts facts;  // as the message shows them
    // The address that facts.publicIPAddress replaced ("" the first time; a test: the same one).
    std::string previousPublicIPAddress;
    std::tm time{};     // when it goes out, for a date or time in the message
    RegionalSettings regional;  // how that date and time are written
    bool test = false;  // a test: its own subject, sent even while the channel is switched off
};

struct ChannelResult {
    enum class Outcome { Sent, Failed, NotConfigured };
    Outcome outcome = Outcome::NotConfigured;
    // Failed: why, on one line. NotConfigured: what to tell the user ("" when switched off).
    std::string reason;
    // NotConfigured: the row to correct, for a form to point at.
    std::string_view setting;
    // The session's own account of the send, never a secret; for a test's error dialog.
    std::string log;
    // Failed before anything went out: the error itself, which the caller reports as it
    // reports a check's error. Empty for a send that failed.
    std::exception_ptr error;

    bool Sent() const { return outcome == Outcome::Sent; }
    static ChannelResult SentWith(std::string log = {});
    static ChannelResult FailedWith(std::string reason, std::string log = {});
    static ChannelResult FailedBy(std::exception_ptr error);
    static ChannelResult NotConfigured(std::string reason = {}, std::string_view setting = {});
};

class MessageChannel {
public:
    virtual ~MessageChannel() = default;

    // Its name: the label of its figures in the metrics and its mark in a change's list of
    // actions done (kept in the hive across a crash, so it never changes).
    virtual std::string_view Name() const = 0;
    // The rows of the settings table it reads.
    virtual std::vector<std::string_view> Rows() const = 0;
    // Once per changed address (with the address it replaced), or once per change.
    virtual bool PerAddress() const { return false; }
    // The labels it counts under in the metrics, shown from the start even while nothing is
    // counted; none for a channel whose labels are only known as it sends.
    virtual std::vector<std::string> MetricsLabels() const { return {std::string(Name())}; }
    // Never throws: every failure, a set-up error included, is in the result.
    virtual ChannelResult Send(const ChannelMessage& message) = 0;
};

// Whether the boolean row reads as on: an empty text is off, anything else by the boolean
// reading rule (ConvertError).
bool SettingIsOn(const SettingReader& read, std::string_view row);

}  // namespace corvane
