/*
 * Runs a Python SMTP server as a child process and reads back what it recorded, and makes the
 * certificates its TLS modes use. The constructor turns the options into a command line, starts
 * the child and polls its output file until the port is there. Received mail comes back through
 * JSON files in the mail folder, which are read afresh at every call, so a test can look at any
 * moment while the server runs. A received message keeps its raw text, and headers and body are
 * cut out of it on demand.
 */
#include "support/smtp_test_server.h"

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace corvane::test {

namespace fs = std::filesystem;

namespace {

// RunCommand puts both output streams into the text, so the exception carries openssl's own
// message. A missing openssl ends here too, as exit code 127.
void RunOpenssl(const std::vector<std::string>& args) {
    std::vector<std::string> command{"openssl"};
    command.insert(command.end(), args.begin(), args.end());
    std::string output;
    if (RunCommand(command, &output) != 0) {
        throw std::runtime_error("openssl failed: " + output);
    }
}

}  // namespace

// Works in two steps: a new key with a signing request, then the CA's signature on that request.
// ca.pem and ca.key must already be in folder. The name is the stem of the files and the common
// name alike.
void MakeSignedCertificate(const fs::path& folder, const std::string& name, const std::string& san) {
    const fs::path key = folder / (name + ".key");
    const fs::path csr = folder / (name + ".csr");
    const fs::path ext = folder / (name + ".ext");
    // The signing step takes the extensions from this file; the request's command line names none.
    WriteFile(ext, "subjectAltName=" + san +
                       "\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature"
                       "\nextendedKeyUsage=serverAuth\n");
    // -nodes leaves the key without a passphrase, so nothing stops to ask for one.
    RunOpenssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                key.string(), "-out", csr.string(), "-subj", "/CN=" + name});
    // -CAcreateserial creates the CA's serial number file when there is none yet.
    RunOpenssl({"x509", "-req", "-in", csr.string(), "-CA", (folder / "ca.pem").string(), "-CAkey",
                (folder / "ca.key").string(), "-CAcreateserial", "-days", "7", "-extfile", ext.string(), "-out",
                (folder / (name + ".pem")).string()});
}

TestCertificates MakeTestCertificates(const fs::path& folder) {
    TestCertificates certs{folder / "ca.pem", folder / "server.pem", folder / "server.key",
                           folder / "other.pem", folder / "other.key"};
    // The marker is written last. A run that failed halfway leaves none, so the next call makes
    // the whole set again instead of returning paths to missing files.
    const fs::path done = folder / "certificates.done";
    if (fs::exists(done)) return certs;
    fs::create_directories(folder);
    RunOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                (folder / "ca.key").string(), "-out", certs.caCert.string(), "-days", "7", "-subj",
                "/CN=Corvane Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                "keyUsage=critical,keyCertSign,cRLSign"});
    // Clients connect by address, so this one needs an IP entry. The other certificate has the
    // same issuer but a different name, so only a check of the name can tell them apart.
    MakeSignedCertificate(folder, "server", "IP:127.0.0.1");
    MakeSignedCertificate(folder, "other", "DNS:mail.example.test");
    WriteFile(done, "");
    return certs;
}

// Collects six bits per character and writes a byte whenever eight are there. "TQ==" gives 19 and
// 16, so the buffer is 19 * 64 + 16 = 1232 with 12 bits; 1232 >> 4 is 77, the letter M, and the
// four bits left over are dropped.
std::string DecodeBase64(const std::string& text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        const int v = value(c);
        if (v < 0) continue;  // line breaks and padding
        // The buffer is never cleared: old bits move out at the top of the unsigned value, and the
        // mask below picks the current byte.
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

std::string ReceivedMail::Headers() const {
    const auto end = data.find("\r\n\r\n");
    // The + 2 keeps the line end of the last field. Without an empty line the whole message counts
    // as headers, and RawBody() is empty to match.
    return end == std::string::npos ? data : data.substr(0, end + 2);
}

std::string ReceivedMail::RawBody() const {
    const auto end = data.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : data.substr(end + 4);
}

std::map<std::string, std::string> ReceivedMail::HeaderFields() const {
    std::map<std::string, std::string> fields;
    std::vector<std::pair<std::string, std::string>> ordered;
    const std::string headers = Headers();
    std::size_t pos = 0;
    while (pos < headers.size()) {
        auto end = headers.find("\r\n", pos);
        if (end == std::string::npos) end = headers.size();
        const std::string line = headers.substr(pos, end - pos);
        // For a last line without a line end this steps past the size, which ends the loop as
        // well.
        pos = end + 2;
        // The line's leading blank stays, so "a", CR LF, " b" becomes "a b".
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !ordered.empty()) {
            ordered.back().second += line;
            continue;
        }
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        if (!value.empty() && value[0] == ' ') value.erase(0, 1);
        ordered.emplace_back(line.substr(0, colon), value);
    }
    // try_emplace leaves an existing entry alone, which is what makes the first field of a name
    // win. Names are compared with their case.
    for (auto& [name, value] : ordered) fields.try_emplace(name, value);
    return fields;
}

std::string ReceivedMail::DecodedBody() const { return DecodeBase64(RawBody()); }

SmtpTestServer::SmtpTestServer(const fs::path& folder, Options options) : mailDir_(folder / "mail") {
    fs::create_directories(mailDir_);
    const fs::path out = folder / "smtp-server.out";
    const fs::path err = folder / "smtp-server.err";
    // Process appends to its output files, so a PORT line left by an earlier server in this folder
    // would be taken for this one's.
    fs::remove(out);
    Process::Options p;
    p.args = {Python(), (SourceDir() / "tests" / "support" / "smtp_server.py").string(), "--outdir",
              mailDir_.string(), "--mode"};
    switch (options.mode) {
    case Mode::Plain: p.args.push_back("plain"); break;
    case Mode::StartTls: p.args.push_back("starttls"); break;
    case Mode::ImplicitTls: p.args.push_back("tls"); break;
    }
    if (options.mode != Mode::Plain) {
        p.args.insert(p.args.end(), {"--cert", options.cert.string(), "--key", options.key.string()});
    }
    if (options.user) p.args.insert(p.args.end(), {"--user", *options.user, "--password", options.password});
    p.args.insert(p.args.end(), {"--mechanisms", options.mechanisms});
    if (!options.stall.empty()) p.args.insert(p.args.end(), {"--stall", options.stall});
    p.stdoutFile = out;
    p.stderrFile = err;
    process_ = std::make_unique<Process>(p);

    // A child that has died also ends the wait, with port_ still 0, so a failed start is reported
    // at once and not after the full minute.
    const bool ready = WaitUntil(
        [&] {
            const std::string text = ReadFile(out);
            const auto at = text.find("PORT ");
            // The line must be complete: "PORT 25" may be the first half of "PORT 2525".
            if (at == std::string::npos || text.find('\n', at) == std::string::npos) {
                return !process_->Running();
            }
            port_ = static_cast<std::uint16_t>(std::stoi(text.substr(at + 5)));
            return true;
        },
        std::chrono::seconds(60));
    if (!ready || port_ == 0) {
        throw std::runtime_error("the SMTP test server did not start: " + ReadFile(err));
    }
}

// If the server outlasts the ten seconds, the destructor of process_ kills it.
SmtpTestServer::~SmtpTestServer() {
    process_->Signal(SIGTERM);
    process_->Wait(std::chrono::seconds(10));
}

std::vector<ReceivedMail> SmtpTestServer::Messages() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(mailDir_)) {
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    }
    // A directory is listed in no particular order, so the order of arrival rests on the file
    // names sorting that way.
    std::sort(files.begin(), files.end());
    std::vector<ReceivedMail> mails;
    for (const auto& file : files) {
        const auto json = nlohmann::json::parse(ReadFile(file));
        ReceivedMail mail;
        mail.mailFrom = json.at("mail_from").get<std::string>();
        mail.rcptTos = json.at("rcpt_tos").get<std::vector<std::string>>();
        mail.data = DecodeBase64(json.at("data_base64").get<std::string>());
        mail.tls = json.at("tls").get<bool>();
        if (!json.at("login").is_null()) mail.login = json.at("login").get<std::string>();
        mail.peerPort = json.at("peer_port").get<int>();
        mails.push_back(std::move(mail));
    }
    return mails;
}

// Counts line ends, one per attempt. A log that does not exist reads as empty and gives 0.
std::size_t SmtpTestServer::AuthAttempts() const {
    const std::string log = ReadFile(mailDir_ / "auth-attempts.log");
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
}

// On timeout this returns what the last poll found, which may be fewer than count, so callers
// check the size.
std::vector<ReceivedMail> SmtpTestServer::WaitForMessages(std::size_t count,
                                                          std::chrono::milliseconds timeout) const {
    std::vector<ReceivedMail> mails;
    WaitUntil(
        [&] {
            mails = Messages();
            return mails.size() >= count;
        },
        timeout);
    return mails;
}

}  // namespace corvane::test
