#pragma once
// The guides, the maker's web site and the support address. Built in from the CMake cache
// (CORVANE_WEBSITE_URL, CORVANE_SUPPORT_EMAIL, CORVANE_DOC_DIR); the environment variables
// CORVANE_WEBSITE_URL and CORVANE_SUPPORT_EMAIL override the first two at run time.
#include <string>

namespace corvane {

// An http or https address ending with "/"; empty when none is set (the default), and for a
// value that is not a web address.
std::string WebSiteUrl();
// The folder holding README.md and docs/: the installed one (CORVANE_DOC_DIR) when it has the
// guide, else the source tree this program was built from; empty when neither has it.
std::string GuideFolder();
std::string InstalledGuideFolder();   // CORVANE_DOC_DIR
// With a web site: its "products/corvane/documentation/" page. Without: the user guide of
// GuideFolder() as a file:// address (the README's when the guide is missing).
std::string DocumentationUrl();
// The web site's home page, else the README of GuideFolder() as a file:// address.
std::string HomeUrl();
// The support address; without one (the default) the words that tell where to send instead.
std::string SupportEmail();

}  // namespace corvane
