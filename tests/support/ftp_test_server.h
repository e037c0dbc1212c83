#pragma once
// A real FTP server (pyftpdlib) on a free 127.0.0.1 port, serving a temporary folder to one
// user. Stopped when the object goes.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "support/test_support.h"

namespace corvane::test {

class FtpTestServer {
public:
    explicit FtpTestServer(std::string user = "corvane", std::string password = "ftp-secret");
    ~FtpTestServer();
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    std::uint16_t port() const { return port_; }
    const std::filesystem::path& home() const { return home_.path(); }
    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }

private:
    TempDir home_;
    TempDir logs_;
    std::string user_;
    std::string password_;
    std::uint16_t port_ = 0;
    std::unique_ptr<Process> process_;
};

}  // namespace corvane::test
