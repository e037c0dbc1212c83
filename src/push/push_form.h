#pragma once
// The small form per push service: what the user types (a token, a topic, a chat, a server)
// and the notification URL it becomes. The user never writes URL syntax; each part is
// percent-encoded, so a token with '@' or '/' stays one part.
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct PushService;

// The fields a form may show; each is one edit box of the add dialog.
enum class PushField { Server, Topic, Token, WebhookID, UserKey, Chats, Channel, Devices, Address, User, Rooms };

struct PushFormField {
    PushField field;
    const char* label;
    const char* hint;
    bool optional = false;
    const char* byDefault = "";
    bool secret = false;  // masked in the form
};

inline constexpr const char* kPushServerHint =
    "The server's name, with :port if needed; http:// first for a server without TLS";

using PushFormValues = std::map<PushField, std::string>;

// Why a form cannot become a URL; the text names the field's label and what it needs, never
// its value.
class PushFormError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The services in the order an add form lists them: by label, letter case ignored.
std::vector<const PushService*> PushServicesByLabel();

// The notification URL of a filled form; throws PushFormError for a blank required field or a
// value of the wrong shape. Blanks around each value are dropped.
std::string PushTargetURL(const PushService& service, const PushFormValues& values);

// Helpers for the services' own form rules; each refusal names the field by its label.
namespace push_form {

// A server as typed: "host", "host:port", or either after http:// or https://.
struct Server {
    std::string authority;
    bool plainHttp = false;
};
Server ReadServer(const PushService& service, PushField field, std::string text);

// A value that stands as the host of the URL (a Discord web hook id, a Pushover user key).
std::string HostPart(const PushService& service, PushField field, const std::string& text);

// A comma-separated list, each item percent-encoded, blanks around the commas dropped.
std::string EncodedList(const std::string& text);

std::string LabelOf(const PushService& service, PushField field);

}  // namespace push_form

}  // namespace corvane
