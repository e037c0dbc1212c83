#include "desktop/product_links.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/setting_rules.h"
#include "core/text_rules.h"

#ifndef CORVANE_WEBSITE_URL_DEFAULT
#define CORVANE_WEBSITE_URL_DEFAULT ""
#endif
#ifndef CORVANE_SUPPORT_EMAIL_DEFAULT
#define CORVANE_SUPPORT_EMAIL_DEFAULT ""
#endif
#ifndef CORVANE_DOC_DIR_DEFAULT
#define CORVANE_DOC_DIR_DEFAULT "/usr/share/doc/corvane"
#endif
#ifndef CORVANE_SOURCE_GUIDES_DIR
#define CORVANE_SOURCE_GUIDES_DIR ""
#endif

namespace corvane {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kGuide = "docs/user-guide.md";
constexpr std::string_view kReadme = "README.md";
// Where a build without a support address sends the user: the program's own machine has no
// maker to write to, its administrator has the logs.
constexpr const char* kNoSupportAddress = "the administrator of this computer";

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

// The empty folder is refused first, because joining it with a name would give a path relative to
// the current directory. With the error_code overload a folder that cannot be read counts as not
// having the file instead of throwing.
bool HasFile(const std::string& folder, std::string_view name) {
    std::error_code error;
    return !folder.empty() && fs::is_regular_file(fs::path(folder) / name, error);
}

std::string FileUrl(const std::string& folder, std::string_view name) {
    if (folder.empty()) return {};
    return "file://" + (fs::path(folder) / name).lexically_normal().string();
}

}  // namespace

std::string WebSiteUrl() {
    const std::string fromEnvironment = FromEnvironment("CORVANE_WEBSITE_URL");
    // A value that is not a web address is passed over without an error, and the built-in one gets
    // its turn.
    if (IsWebAddress(fromEnvironment)) return WithTrailingSlash(fromEnvironment);
    const std::string built = CORVANE_WEBSITE_URL_DEFAULT;
    return IsWebAddress(built) ? WithTrailingSlash(built) : std::string();
}

std::string InstalledGuideFolder() { return CORVANE_DOC_DIR_DEFAULT; }

std::string GuideFolder() {
    for (const std::string& folder : {std::string(CORVANE_DOC_DIR_DEFAULT), std::string(CORVANE_SOURCE_GUIDES_DIR)})
        if (HasFile(folder, kGuide) || HasFile(folder, kReadme)) return folder;
    return {};
}

std::string DocumentationUrl() {
    if (const std::string site = WebSiteUrl(); !site.empty()) return site + "products/corvane/documentation/";
    const std::string folder = GuideFolder();
    // With no folder found, FileUrl returns an empty address whichever name is chosen here.
    return FileUrl(folder, HasFile(folder, kGuide) ? kGuide : kReadme);
}

std::string HomeUrl() {
    if (const std::string site = WebSiteUrl(); !site.empty()) return site;
    return FileUrl(GuideFolder(), kReadme);
}

std::string SupportEmail() {
    std::string address = FromEnvironment("CORVANE_SUPPORT_EMAIL");
    if (address.empty()) address = CORVANE_SUPPORT_EMAIL_DEFAULT;
    return address.empty() ? std::string(kNoSupportAddress) : address;
}

}  // namespace corvane
