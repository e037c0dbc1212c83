#pragma once
// Small rules several push services share when they read a URL and build a request.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "push/notify_url.h"
#include "push/push_request.h"

namespace corvane::push {

using Json = nlohmann::ordered_json;

std::string Dump(const Json& json);

// A header line; a value that would start a new header line is refused.
std::string SafeHeader(std::string_view name, std::string_view value);

// Letters, digits and the characters of extra; not empty.
bool IsToken(std::string_view text, std::string_view extra);
bool IsDigits(std::string_view text);

void RequireHost(const NotifyURL& url, std::string_view what);
void RefuseUserInfo(const NotifyURL& url, std::string_view service);

// "https://", or "http://" with disabletls=yes.
std::string WebScheme(NotifyURL& url, bool httpByDefault = false);

// The non-empty lines of a text, LF or CR LF.
std::vector<std::string> Lines(std::string_view text);
// The items of a comma list, blanks around them dropped, empty ones left out.
std::vector<std::string> CommaList(std::string_view text);

NotifyRequest JsonPost(std::string url, const Json& body);

}  // namespace corvane::push
