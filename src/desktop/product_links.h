#pragma once
// The maker's web site, its documentation page and the support address. Built in from the
// CMake cache (CORVANE_WEBSITE_URL, CORVANE_SUPPORT_EMAIL); the environment variables of the
// same names override them at run time.
#include <string>

namespace corvane {

// An http or https address ending with "/"; other values are ignored in favour of the default.
std::string WebSiteUrl();
// WebSiteUrl() + "products/corvane/documentation/".
std::string DocumentationUrl();
std::string SupportEmail();

}  // namespace corvane
