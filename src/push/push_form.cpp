#include "push/push_form.h"

#include <algorithm>

#include "core/http_request.h"
#include "core/text_rules.h"
#include "push/push_service.h"

namespace corvane {

std::vector<const PushService*> PushServicesByLabel() {
    std::vector<const PushService*> list = PushServices::All();
    std::sort(list.begin(), list.end(), [](const PushService* a, const PushService* b) {
        return AsciiLowerCase(a->label) < AsciiLowerCase(b->label);
    });
    return list;
}

std::string PushTargetURL(const PushService& service, const PushFormValues& values) {
    PushFormValues trimmed;
    for (const PushFormField& field : service.form) {
        const auto found = values.find(field.field);
        std::string text(found == values.end() ? std::string_view() : TrimBlanks(found->second));
        if (text.empty() && !field.optional) throw PushFormError(std::string("The ") + field.label + " cannot be blank.");
        trimmed[field.field] = std::move(text);
    }
    return service.formURL(service, trimmed);
}

namespace push_form {

std::string LabelOf(const PushService& service, PushField field) {
    for (const PushFormField& f : service.form)
        if (f.field == field) return f.label;
    return "value";
}

Server ReadServer(const PushService& service, PushField field, std::string text) {
    Server server;
    for (const auto& [prefix, plain] : {std::pair{"http://", true}, std::pair{"https://", false}}) {
        if (StartsWithIgnoringCase(text, prefix)) {
            text.erase(0, std::string_view(prefix).size());
            server.plainHttp = plain;
        }
    }
    while (!text.empty() && text.back() == '/') text.pop_back();
    const bool hostChars = !text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                                    "0123456789.-_:[]") == std::string::npos;
    if (!hostChars)
        throw PushFormError("The " + LabelOf(service, field) +
                            " must be a server name, with :port if needed (for example push.example.com:8080).");
    server.authority = text;
    return server;
}

std::string HostPart(const PushService& service, PushField field, const std::string& text) {
    if (text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.") != std::string::npos)
        throw PushFormError("The " + LabelOf(service, field) + " may hold only letters, digits, '-', '_' and '.'.");
    return text;
}

std::string EncodedList(const std::string& text) {
    std::string out;
    for (const auto& item : Split(',', text)) {
        const std::string_view trimmed = TrimBlanks(item);
        if (trimmed.empty()) continue;
        out += (out.empty() ? "" : ",") + UrlEncode(trimmed);
    }
    return out;
}

}  // namespace push_form

}  // namespace corvane
