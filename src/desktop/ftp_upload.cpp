/*
 * Performs one blocking upload on a libcurl easy handle and turns its callbacks into status texts.
 * FtpUploadFile keeps an UploadContext on its stack and gives its address to the callbacks, which
 * report the steps and leave failures there. OpenSocket announces the connection attempt, Debug
 * the server's first reply, and Read the start of the data. Once curl_easy_perform returns, the
 * context decides which error the caller sees: its own exception first, then a failed file read,
 * then libcurl's message.
 */
#include "desktop/ftp_upload.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include "core/curl_support.h"
#include "core/setting_rules.h"

namespace corvane {
namespace {

constexpr long kConnectTimeoutSeconds = 30;
constexpr long kResponseTimeoutSeconds = 60;
constexpr long kAcceptTimeoutMs = 30000;
constexpr long kStallSeconds = 60;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// State shared with libcurl's callbacks. Status callbacks may throw; the exception is kept here,
// the transfer aborted, and the exception thrown again once libcurl has returned.
struct UploadContext {
    const FtpStatusCallback* onStatus = nullptr;
    std::FILE* file = nullptr;
    bool connectingReported = false;
    bool connectedReported = false;
    bool transferStarted = false;
    bool readFailed = false;
    std::string lastFailureReply;  // the server's last 4xx/5xx reply line, as it sent it
    std::exception_ptr error;

    // Once an exception is kept this returns false without calling the caller again, so the first
    // one survives. An empty callback counts as success. It is noexcept because libcurl's C code
    // calls it indirectly and cannot be unwound through.
    bool Report(const std::string& text) noexcept {
        if (error) return false;
        try {
            if (onStatus && *onStatus) (*onStatus)(text);
            return true;
        } catch (...) {
            error = std::current_exception();
            return false;
        }
    }
};

std::string AddressText(const curl_sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = "?";
    unsigned port = 0;
    if (address->family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address->addr);
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        // Ports are stored in network byte order: the bytes 0x00 0x15 become 21. A family other
        // than the two handled here leaves "?" and port 0.
        port = ntohs(in->sin_port);
    } else if (address->family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address->addr);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        port = ntohs(in6->sin6_port);
    }
    return std::string(text) + " port " + std::to_string(port);
}

curl_socket_t OpenSocket(void* clientp, curlsocktype purpose, curl_sockaddr* address) {
    auto* ctx = static_cast<UploadContext*>(clientp);
    // The first connection is the control connection; later ones (the active-mode listener)
    // are part of the transfer.
    if (purpose == CURLSOCKTYPE_IPCXN && !ctx->connectingReported) {
        // Set before reporting, so a host with several addresses is announced once, with the first
        // address tried.
        ctx->connectingReported = true;
        if (!ctx->Report("Connecting to " + AddressText(address) + ".")) return CURL_SOCKET_BAD;
    }
    if (ctx->error) return CURL_SOCKET_BAD;
    // SOCK_CLOEXEC keeps the connection from being inherited by programs this process starts.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

int Debug(CURL*, curl_infotype type, char* data, size_t size, void* clientp) {
    auto* ctx = static_cast<UploadContext*>(clientp);
    if (type != CURLINFO_HEADER_IN) return 0;
    // The server's greeting is the first reply: the control connection stands.
    if (!ctx->connectedReported) {
        ctx->connectedReported = true;
        ctx->Report("Connected.");
    }
    // libcurl's own message gives only the code; the user needs the server's words too.
    std::string line(data, size);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // A later failure replaces an earlier one. A reply kept here need not end the upload, for
    // example when a server refuses AUTH and plain FTP goes on, so it is used only if the transfer
    // as a whole fails.
    if (!line.empty() && (line[0] == '4' || line[0] == '5')) ctx->lastFailureReply = std::move(line);
    return 0;
}

// A nonzero result makes libcurl abort. An exception kept during Debug takes effect this way,
// since Debug's own return value cannot stop a transfer.
int Progress(void* clientp, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<UploadContext*>(clientp)->error ? 1 : 0;
}

size_t Read(char* buffer, size_t size, size_t count, void* clientp) {
    auto* ctx = static_cast<UploadContext*>(clientp);
    if (ctx->error) return CURL_READFUNC_ABORT;
    if (!ctx->transferStarted) {
        ctx->transferStarted = true;
        if (!ctx->Report("Transfer started.")) return CURL_READFUNC_ABORT;
    }
    // With an item size of 1, fread returns the number of bytes, which is what libcurl expects
    // back.
    const size_t n = std::fread(buffer, 1, size * count, ctx->file);
    // Returning 0 would mean end of file to libcurl, so a read error has to abort instead, or a
    // cut-off file could pass as complete.
    if (n == 0 && std::ferror(ctx->file)) {
        ctx->readFailed = true;
        return CURL_READFUNC_ABORT;
    }
    return n;
}

// curl_easy_setopt is variadic and converts nothing, so T must be exactly the type the option
// expects. That is why numbers are passed as long (1L, not 1) and the size as curl_off_t.
template <typename T>
void SetOption(CURL* h, CURLoption option, T value) {
    if (curl_easy_setopt(h, option, value) != CURLE_OK) throw FtpError("The FTP client could not be set up.");
}

std::string BuildUrl(const FtpUploadOptions& options) {
    curl::Url url(curl_url());
    if (!url) throw FtpError("Out of memory.");
    // The host goes in as a host part of its own, so no text in it can change the URL's meaning.
    const std::string port = std::to_string(options.port);
    // In an FTP URL the first slash only separates host and path, so the name is relative to the
    // login folder.
    const std::string path = "/" + options.remoteName;
    for (const auto& [part, value] : {std::pair{CURLUPART_SCHEME, std::string("ftp")},
                                      std::pair{CURLUPART_HOST, options.host},
                                      std::pair{CURLUPART_PORT, port},
                                      std::pair{CURLUPART_PATH, path}}) {
        // Only the path is percent-encoded: "my page.html" goes in as "/my%20page.html".
        const CURLUcode rc =
            curl_url_set(url.get(), part, value.c_str(), part == CURLUPART_PATH ? CURLU_URLENCODE : 0U);
        if (rc != CURLUE_OK) {
            if (part == CURLUPART_HOST) {
                throw FtpError(std::string("Invalid host name \"") + options.host + "\": " + curl_url_strerror(rc));
            }
            throw FtpError(curl_url_strerror(rc));
        }
    }
    char* text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) throw FtpError("Invalid FTP address.");
    std::string result(text);
    curl_free(text);
    return result;
}

}  // namespace

std::uint16_t DefaultFtpPort() {
    const char* text = std::getenv("CORVANE_FTP_PORT");
    if (text == nullptr || *text == '\0') return 21;
    // Text that ParsePort does not accept falls back to 21, just like an unset or empty variable.
    return ParsePort(text).value_or(21);
}

void FtpUploadFile(const FtpUploadOptions& options, const std::filesystem::path& localFile,
                   const FtpStatusCallback& onStatus) {
    // The file, its size and the URL are all checked before any connection is made, so a mistake
    // there never reaches the server.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(localFile.c_str(), "rb"));
    if (!file) {
        throw FtpError("Cannot open file \"" + localFile.string() + "\". " + std::strerror(errno));
    }
    // The error_code overload keeps a failure from leaving as a filesystem_error; callers are
    // promised FtpError.
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(localFile, sizeError);
    if (sizeError) throw FtpError("Cannot open file \"" + localFile.string() + "\". " + sizeError.message());

    const std::string url = BuildUrl(options);

    // ctx and errorBuffer are declared before the handle and so outlive it. This order matters,
    // because closing the handle can still run callbacks that use ctx.
    UploadContext ctx;
    ctx.onStatus = &onStatus;
    ctx.file = file.get();
    char errorBuffer[CURL_ERROR_SIZE] = "";

    curl::Easy handle(curl_easy_init());
    if (!handle) throw FtpError("The FTP client could not be created.");
    CURL* h = handle.get();
    SetOption(h, CURLOPT_URL, url.c_str());
    SetOption(h, CURLOPT_PROTOCOLS_STR, "ftp");
    SetOption(h, CURLOPT_USERNAME, options.username.c_str());
    SetOption(h, CURLOPT_PASSWORD, options.password.c_str());
    SetOption(h, CURLOPT_FTPPORT, "-");   // active: the server connects back to us
    SetOption(h, CURLOPT_TRANSFERTEXT, 0L);
    SetOption(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    SetOption(h, CURLOPT_UPLOAD, 1L);
    SetOption(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    SetOption(h, CURLOPT_READFUNCTION, &Read);
    SetOption(h, CURLOPT_READDATA, &ctx);
    SetOption(h, CURLOPT_OPENSOCKETFUNCTION, &OpenSocket);
    SetOption(h, CURLOPT_OPENSOCKETDATA, &ctx);
    SetOption(h, CURLOPT_DEBUGFUNCTION, &Debug);
    SetOption(h, CURLOPT_DEBUGDATA, &ctx);
    SetOption(h, CURLOPT_VERBOSE, 1L);   // feeds Debug only; nothing is printed
    SetOption(h, CURLOPT_XFERINFOFUNCTION, &Progress);
    SetOption(h, CURLOPT_XFERINFODATA, &ctx);
    // Progress is not called unless this is switched off.
    SetOption(h, CURLOPT_NOPROGRESS, 0L);
    SetOption(h, CURLOPT_ERRORBUFFER, errorBuffer);
    // Keeps libcurl from using signals for its time-outs, which is unsuitable in a program with
    // several threads.
    SetOption(h, CURLOPT_NOSIGNAL, 1L);
    SetOption(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    SetOption(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, kResponseTimeoutSeconds);
    SetOption(h, CURLOPT_ACCEPTTIMEOUT_MS, kAcceptTimeoutMs);
    // The upload has no overall time limit: a slow one may continue, but a rate below 1 byte per
    // second for 60 seconds ends it.
    SetOption(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    SetOption(h, CURLOPT_LOW_SPEED_TIME, kStallSeconds);

    // libcurl is not running yet, so the exception can be thrown on at once.
    if (!ctx.Report("Resolving host name " + options.host + ".")) std::rethrow_exception(ctx.error);

    const CURLcode rc = curl_easy_perform(h);
    // Tested before rc, because a kept exception usually shows up there as an abort, which would
    // otherwise reach the caller as an FtpError.
    if (ctx.error) std::rethrow_exception(ctx.error);
    if (rc != CURLE_OK) {
        if (ctx.readFailed) throw FtpError("Cannot read file \"" + localFile.string() + "\".");
        // libcurl may leave the buffer empty, hence the general text for the code. With a reply
        // the message reads like "Access denied: 530. The server replied: 530 Login incorrect".
        std::string message = errorBuffer[0] != '\0' ? std::string(errorBuffer) : std::string(curl_easy_strerror(rc));
        if (!ctx.lastFailureReply.empty()) message += ". The server replied: " + ctx.lastFailureReply;
        throw FtpError(message);
    }
    // No libcurl code is on the stack from here on, so exceptions from onStatus may pass straight
    // to the caller without Report.
    const auto notify = [&onStatus](const std::string& text) {
        if (onStatus) onStatus(text);
    };
    if (!ctx.transferStarted) notify("Transfer started.");   // an empty file reads nothing
    notify("Transfer complete.");
    notify("Disconnecting.");
    // Closing the handle can still run Debug; without a callback it cannot call the caller's code
    // from inside libcurl.
    ctx.onStatus = nullptr;
    handle.reset();   // sends QUIT and closes the connection
    notify("Disconnected.");
}

}  // namespace corvane
