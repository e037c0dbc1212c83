/*
 * Runs a real BIND, Knot or PowerDNS daemon as a child process and queries it with dig. The
 * constructor picks a free port, writes the configuration and zone data into a folder, hands that
 * folder over when running as root, and only then starts the daemon, which needs all of it in
 * place. It returns once the test record resolves, so a constructed object is ready for queries.
 * Later calls rely on the port, secret and folder set up there.
 */
#include "support/dns_servers.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace corvane::test {

namespace fs = std::filesystem;

namespace {

// Zone for BIND and Knot; PowerDNS gets its records through pdnsutil. Names without a trailing dot
// are completed with $ORIGIN, so home becomes home.example.test., whose address the constructor
// waits for.
constexpr const char* kZoneFile = R"($ORIGIN example.test.
$TTL 300
@    IN SOA ns1.example.test. hostmaster.example.test. 1 3600 600 86400 60
     IN NS  ns1.example.test.
ns1  IN A   127.0.0.1
home IN A   192.0.2.1
)";

// command is a shell builtin, so the lookup needs sh. The name becomes part of the shell text and
// must be a plain program name.
bool OnPath(const std::string& program) {
    return RunCommand({"sh", "-c", "command -v " + program}) == 0;
}

// The secret of a fresh key, as the server's own key tool prints it.
std::string NewSecret(const std::vector<std::string>& command, const std::string& marker) {
    std::string output;
    if (RunCommand(command, &output) != 0) throw std::runtime_error("key generation failed: " + output);
    const auto at = output.find(marker);
    if (at == std::string::npos) throw std::runtime_error("no secret in: " + output);
    const auto start = at + marker.size();
    // For the output secret "abc="; and the marker ending in the quote, start is at the a and end
    // at the closing quote, which gives abc=. An unquoted value ends at the newline. With no such
    // character left, end is npos and substr takes the rest.
    const auto end = output.find_first_of("\";\n", start);
    return output.substr(start, end - start);
}

// Running as root, the daemons drop to nobody and need to reach their folder.
void HandOver(const fs::path& dir) {
    // Without root the daemon runs as the test's own user, who already owns the folder.
    if (geteuid() != 0) return;
    // The parent needs read and execute rights for others, or nobody could not pass through it to
    // dir. Only dir itself changes owner.
    fs::permissions(dir.parent_path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
    RunCommand({"chown", "-R", "nobody:nogroup", dir.string()});
}

}  // namespace

bool AuthoritativeServer::Available(Kind kind) {
    // Needed for each kind, since the constructor's readiness check goes through Dig. The cases
    // below add the daemon and the tools the constructor runs to prepare it.
    if (!OnPath("dig")) return false;
    switch (kind) {
    case Kind::Bind: return OnPath("named") && OnPath("tsig-keygen");
    case Kind::Knot: return OnPath("knotd") && OnPath("keymgr");
    case Kind::PowerDns:
        return OnPath("pdns_server") && OnPath("pdnsutil") && OnPath("sqlite3") &&
               fs::exists("/usr/share/pdns-backend-sqlite3/schema/schema.sqlite3.sql");
    }
    return false;
}

std::string AuthoritativeServer::KindName(Kind kind) {
    switch (kind) {
    case Kind::Bind: return "BIND";
    case Kind::Knot: return "Knot";
    case Kind::PowerDns: return "PowerDNS";
    }
    return {};
}

AuthoritativeServer::AuthoritativeServer(Kind kind) : kind_(kind) {
    // The server's files sit one level down, so the log in dir_ stays outside the tree that
    // HandOver gives to nobody.
    const fs::path dir = dir_ / "server";
    fs::create_directories(dir);
    // Chosen before the configuration is written, because the number goes into its text.
    dnsPort_ = FreeLoopbackPort();
    const std::string d = dir.string();
    Process::Options options;
    // Both streams go to one file, which Log() reads and a failed start quotes.
    options.stdoutFile = dir_ / "log";
    options.stderrFile = dir_ / "log";
    const bool root = geteuid() == 0;
    switch (kind) {
    case Kind::Bind: {
        // The same secret goes into the server's key file and out through KeySecret(), so updates
        // signed with it match.
        keySecret_ = NewSecret({"tsig-keygen", "-a", "hmac-sha256", "ddns-key"}, "secret \"");
        WriteFile(dir / "ddns-key.conf",
                  "key \"ddns-key\" { algorithm hmac-sha256; secret \"" + keySecret_ + "\"; };\n");
        WriteFile(dir / "example.test.zone", kZoneFile);
        // The pid and session key files are pointed into the server folder instead of the
        // system-wide defaults, and the empty controls block opens no control channel. The update
        // policy lets ddns-key change A, AAAA and TXT records in the zone, and no other types.
        WriteFile(dir / "named.conf",
                  "options {\n directory \"" + d + "\";\n pid-file \"" + d + "/named.pid\";\n session-keyfile \"" + d +
                      "/session.key\";\n listen-on port " + std::to_string(dnsPort_) +
                      " { 127.0.0.1; };\n listen-on-v6 { none; };\n recursion no;\n dnssec-validation no;\n};\n"
                      "controls { };\n"
                      "logging { category update { default_stderr; }; category update-security { default_stderr; }; };\n"
                      "include \"" + d + "/ddns-key.conf\";\n"
                      "zone \"example.test\" {\n type primary;\n file \"" + d +
                      "/example.test.zone\";\n update-policy { grant ddns-key zonesub A AAAA TXT; };\n};\n");
        // With -g named stays in the foreground, so process_ follows the daemon itself, and it
        // logs to stderr, which ends up in the log file.
        options.args = {"named", "-g", "-c", d + "/named.conf"};
        if (root) options.args.insert(options.args.end(), {"-u", "nobody"});
        break;
    }
    case Kind::Knot: {
        keySecret_ = NewSecret({"keymgr", "-t", "ddns-key", "hmac-sha256"}, "secret: ");
        WriteFile(dir / "key.conf", "key:\n  - id: ddns-key\n    algorithm: hmac-sha256\n    secret: " + keySecret_ + "\n");
        WriteFile(dir / "example.test.zone", kZoneFile);
        WriteFile(dir / "knot.conf",
                  "server:\n    rundir: \"" + d + "\"\n    listen: 127.0.0.1@" + std::to_string(dnsPort_) + "\n" +
                      (root ? "    user: nobody:nogroup\n" : "") +
                      "log:\n  - target: stderr\n    any: info\n"
                      "database:\n    storage: \"" + d + "\"\n"
                      "include: \"" + d + "/key.conf\"\n"
                      "acl:\n  - id: ddns-update\n    key: ddns-key\n    action: update\n"
                      "zone:\n  - domain: example.test\n    storage: \"" + d +
                      "\"\n    file: \"example.test.zone\"\n    acl: ddns-update\n");
        // Without -d knotd stays in the foreground, where process_ can follow it.
        options.args = {"knotd", "-c", d + "/knot.conf"};
        break;
    }
    case Kind::PowerDns: {
        // The HTTP API listens on a port of its own; for the other kinds apiPort_ stays 0.
        apiPort_ = FreeLoopbackPort();
        const std::string db = d + "/pdns.sqlite3";
        std::string output;
        // sqlite3 reads the schema from standard input, and the redirection needs a shell.
        if (RunCommand({"sh", "-c", "sqlite3 '" + db + "' < /usr/share/pdns-backend-sqlite3/schema/schema.sqlite3.sql"},
                       &output) != 0) {
            throw std::runtime_error("sqlite3 failed: " + output);
        }
        // Must exist before the pdnsutil calls below, which find the database through this file.
        // With daemon=no and guardian=no the server is one foreground process, the one process_
        // follows.
        WriteFile(dir / "pdns.conf", "launch=gsqlite3\ngsqlite3-database=" + db +
                                         "\nlocal-address=127.0.0.1\nlocal-port=" + std::to_string(dnsPort_) +
                                         "\nsocket-dir=" + d +
                                         "\ndaemon=no\nguardian=no\ndisable-syslog=yes\napi=yes\napi-key=" + kApiKey +
                                         "\nwebserver-address=127.0.0.1\nwebserver-port=" + std::to_string(apiPort_) +
                                         "\nwebserver-allow-from=127.0.0.1/32\n" +
                                         (root ? "setuid=nobody\nsetgid=nogroup\n" : ""));
        // The order matters: the zone must exist before a record can be added to it.
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"pdnsutil", "--config-dir=" + d, "create-zone", "example.test", "ns1.example.test"},
              std::vector<std::string>{"pdnsutil", "--config-dir=" + d, "add-record", "example.test", "home", "A", "300",
                                       "192.0.2.1"}}) {
            if (RunCommand(command, &output) != 0) throw std::runtime_error("pdnsutil failed: " + output);
        }
        options.args = {"pdns_server", "--config-dir=" + d};
        break;
    }
    }
    // Comes after the last file is written, the PowerDNS database included, since files made later
    // would still belong to root, and before the start, since the daemon then works as nobody.
    HandOver(dir);
    process_ = std::make_unique<Process>(options);
    const bool up = WaitUntil(
        [this] {
            // A daemon that has exited ends the wait at once instead of using up the 60 seconds.
            // The wait then reports success too, which is why Running() is asked again below.
            if (!process_->Running()) return true;
            const auto answer = Dig("home.example.test", "A");
            // An answer over DNS does not show that the PowerDNS API is listening, so its port is
            // tried as well.
            return answer.size() == 1 && answer[0] == "192.0.2.1" &&
                   (kind_ != Kind::PowerDns || WaitForPort(apiPort_, std::chrono::milliseconds(100)));
        },
        std::chrono::seconds(60));
    if (!up || !process_->Running()) {
        throw std::runtime_error(KindName(kind) + " did not start:\n" + Log());
    }
}

AuthoritativeServer::~AuthoritativeServer() = default;

std::string AuthoritativeServer::ApiUrl() const { return "http://127.0.0.1:" + std::to_string(apiPort_); }

std::vector<std::string> AuthoritativeServer::Dig(const std::string& name, const std::string& type) const {
    std::string output;
    // The exit status is not used: dig starts its own messages with a semicolon and the filter
    // below drops them, so a server that is not up yet gives an empty list and the constructor
    // polls again. One try of two seconds keeps each poll short.
    RunCommand({"dig", "@127.0.0.1", "-p", std::to_string(dnsPort_), name, type, "+norec", "+short", "+time=2",
                "+tries=1"},
               &output);
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != ';') lines.push_back(line);
    }
    return lines;
}

std::string AuthoritativeServer::Log() const { return ReadFile(dir_ / "log"); }

}  // namespace corvane::test
