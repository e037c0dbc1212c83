#pragma once
// What both HTTP exchanges (SendHttpRequest, ExchangeHttp) set on a libcurl handle for the
// request itself: who calls, the login, the method and its body.
#include <curl/curl.h>

#include <string>

#include "core/http_request.h"

namespace corvane::curl {

// method in upper case; the body is not copied and must outlive the transfer.
void SetRequestOnHandle(CURL* handle, const HttpRequest& request, const std::string& method);

}  // namespace corvane::curl
