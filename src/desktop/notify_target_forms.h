#pragma once
// The small form per push service: what the user types (a token, a topic, a chat, a server),
// and the notification URL it becomes. The user never writes URL syntax; each part is
// percent-encoded here, so a token with '@' or '/' stays one part.
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The fields a form may show; each is one edit box of the add dialog.
enum class NotifyField { Server, Topic, Token, WebhookID, UserKey, Chats, Channel, Devices, Address };

struct NotifyFormField {
    NotifyField field;
    const char* label;
    const char* hint;
    bool optional = false;
    const char* byDefault = "";
};

struct NotifyServiceForm {
    const char* name;  // as shown in the list of services
    std::vector<NotifyFormField> fields;
};

// The services in the order the add dialog lists them.
const std::vector<NotifyServiceForm>& NotifyServiceForms();

// Why a form cannot become a URL; the text names the field, never its value.
class NotifyFormError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using NotifyFormValues = std::map<NotifyField, std::string>;

// The notification URL of the form; throws NotifyFormError for a blank required field or a
// server that is no host name. Blanks around each value are dropped.
std::string NotifyTargetURL(const NotifyServiceForm& form, const NotifyFormValues& values);

}  // namespace corvane
