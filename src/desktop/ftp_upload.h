#pragma once
// Uploads one local file to an FTP server (libcurl): active data connections, binary,
// the remote file in the folder where the login starts, replacing a file of that name.
// Uses TLS when the server offers it (AUTH TLS), so the password is not sent in the clear
// to servers that can do better; plain FTP otherwise.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "core/errors.h"

namespace corvane {

class FtpError : public CorvaneError {
public:
    using CorvaneError::CorvaneError;
};

// 21, or CORVANE_FTP_PORT when it holds a port number (for tests and unusual servers).
std::uint16_t DefaultFtpPort();

struct FtpUploadOptions {
    std::string host;
    std::uint16_t port = 21;
    std::string username;
    std::string password;
    std::string remoteName = "corvane.html";
};

// Called for each step of an upload, from within the blocking call: resolving the host name,
// connecting, connected, transfer started, transfer complete, disconnecting, disconnected.
using FtpStatusCallback = std::function<void(const std::string& statusText)>;

// Throws FtpError with libcurl's message when the host does not resolve, the connection or
// the login is refused, or the upload fails; an exception thrown by onStatus ends the upload
// and is passed on unchanged.
void FtpUploadFile(const FtpUploadOptions& options, const std::filesystem::path& localFile,
                   const FtpStatusCallback& onStatus);

}  // namespace corvane
