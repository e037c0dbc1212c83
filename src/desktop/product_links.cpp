#include "desktop/product_links.h"

#include <cstdlib>
#include <string_view>

#include "core/setting_rules.h"
#include "core/text_rules.h"

#ifndef CORVANE_WEBSITE_URL_DEFAULT
#define CORVANE_WEBSITE_URL_DEFAULT "https://corvane.example/"
#endif
#ifndef CORVANE_SUPPORT_EMAIL_DEFAULT
#define CORVANE_SUPPORT_EMAIL_DEFAULT "support@corvane.example"
#endif

namespace corvane {
namespace {

std::string FromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool IsWebAddress(std::string_view url) {
    // Something must follow the scheme.
    return HasWebScheme(url) && url.size() > url.find("://") + 3;
}

std::string WithTrailingSlash(std::string url) {
    if (!url.empty() && url.back() != '/') url += '/';
    return url;
}

}  // namespace

std::string WebSiteUrl() {
    const std::string fromEnvironment = FromEnvironment("CORVANE_WEBSITE_URL");
    if (IsWebAddress(fromEnvironment)) return WithTrailingSlash(fromEnvironment);
    return WithTrailingSlash(CORVANE_WEBSITE_URL_DEFAULT);
}

std::string DocumentationUrl() { return WebSiteUrl() + "products/corvane/documentation/"; }

std::string SupportEmail() {
    const std::string fromEnvironment = FromEnvironment("CORVANE_SUPPORT_EMAIL");
    return fromEnvironment.empty() ? std::string(CORVANE_SUPPORT_EMAIL_DEFAULT) : fromEnvironment;
}

}  // namespace corvane
