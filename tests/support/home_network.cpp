#include "support/home_network.h"

#include <unistd.h>

#include <fstream>

namespace corvane::test {

void HomeNetwork::SetUp() {
    if (!lan_.Available()) GTEST_SKIP() << "cannot make a network namespace here (needs root)";
    prefix_ = "cvsrc" + std::to_string(::getpid()) + "-";
    for (const char* where : {"gw", "inet"}) {
        lan_.Ip({"netns", "add", Namespace(where)});
        made_.push_back(Namespace(where));
        IpIn(where, {"link", "set", "lo", "up"});
    }
    lan_.Ip({"link", "add", "lan-i", "type", "veth", "peer", "name", "inet-l"});
    lan_.Ip({"link", "set", "inet-l", "netns", Namespace("inet")});
    lan_.Ip({"addr", "add", "203.0.113.7/24", "dev", "lan-i"});
    lan_.Ip({"addr", "add", "10.9.0.2/24", "dev", "lan-i"});
    lan_.Ip({"link", "set", "lan-i", "up"});
    IpIn("inet", {"addr", "add", "203.0.113.1/24", "dev", "inet-l"});
    IpIn("inet", {"addr", "add", "10.9.0.1/24", "dev", "inet-l"});
    IpIn("inet", {"link", "set", "inet-l", "up"});

    lan_.Ip({"link", "add", "lan-g", "type", "veth", "peer", "name", "gw-l"});
    lan_.Ip({"link", "set", "gw-l", "netns", Namespace("gw")});
    lan_.Ip({"addr", "add", "10.200.0.2/24", "dev", "lan-g"});
    lan_.Ip({"link", "set", "lan-g", "up"});
    IpIn("gw", {"addr", "add", "10.200.0.1/24", "dev", "gw-l"});
    IpIn("gw", {"link", "set", "gw-l", "up"});
    lan_.Ip({"route", "add", "default", "via", "10.200.0.1"});

    lan_.Ip({"link", "add", "gw-x", "type", "veth", "peer", "name", "gw-xp"});
    lan_.Ip({"link", "set", "gw-x", "netns", Namespace("gw")});
    lan_.Ip({"link", "set", "gw-xp", "netns", Namespace("gw")});
    IpIn("gw", {"addr", "add", "203.0.113.77/24", "dev", "gw-x"});
    IpIn("gw", {"link", "set", "gw-x", "up"});
    IpIn("gw", {"link", "set", "gw-xp", "up"});
}

void HomeNetwork::TearDown() {
    daemons_.clear();  // each killed and reaped
    for (const std::string& name : made_) RunCommand({"ip", "netns", "del", name});
}

void HomeNetwork::IpIn(const std::string& where, std::vector<std::string> args) {
    args.insert(args.begin(), {"-n", Namespace(where)});
    lan_.Ip(args);
}

Process& HomeNetwork::Start(const std::string& where, std::vector<std::string> args, const std::string& logName) {
    args.insert(args.begin(), {"ip", "netns", "exec", Namespace(where)});
    daemons_.push_back(std::make_unique<Process>(
        Process::Options{.args = args, .stdoutFile = dir_ / logName, .stderrFile = dir_ / (logName + ".err")}));
    return *daemons_.back();
}

void HomeNetwork::StartKnot() {
    const auto knot = dir_ / "knot";
    std::filesystem::create_directories(knot / "db");
    WriteFile(knot / "myip.test.zone", "$TTL 0\n@ SOA ns hostmaster 1 3600 900 86400 0\n@ NS ns\nns A 203.0.113.1\n");
    WriteFile(dir_ / "knot.conf", "server:\n    rundir: \"" + knot.string() +
                                      "\"\n    listen: [ 203.0.113.1@53, 10.9.0.1@53 ]\n"
                                      "database:\n    storage: \"" + (knot / "db").string() +
                                      "\"\ntemplate:\n  - id: default\n    storage: \"" + knot.string() +
                                      "\"\n    file: \"%s.zone\"\nzone:\n  - domain: myip.test\n"
                                      "    module: mod-whoami\nlog:\n  - target: stderr\n    any: info\n");
    Start("inet", {"knotd", "-c", (dir_ / "knot.conf").string()}, "knot.log");
}

void HomeNetwork::StartStun() {
    Start("inet",
          {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "turnserver", "-n", "--stun-only",
           "--no-auth", "-L", "203.0.113.1", "-p", "3478", "--no-tls", "--no-dtls", "--no-cli", "--log-file", "stdout",
           "--simple-log", "--no-software-attribute", "--pidfile", (dir_ / "turn.pid").string(),
           "--userdb", (dir_ / "turndb").string()},
          "turn.log");
}

Process& HomeNetwork::StartRouter(const std::string& externalAddress) {
    WriteFile(dir_ / "mu.conf",
              "ext_ifname=gw-x\nlistening_ip=gw-l\nhttp_port=5000\nenable_upnp=yes\nenable_natpmp=yes\nsecure_mode=yes\n"
              "system_uptime=yes\nuuid=3d3cec3a-8cf0-11e0-98ee-001a6bd2d07b\n"
              "allow 1024-65535 10.200.0.0/24 1024-65535\ndeny 0-65535 0.0.0.0/0 0-65535\n");
    std::vector<std::string> args = {"miniupnpd", "-d", "-f", (dir_ / "mu.conf").string(), "-P",
                                      (dir_ / "mu.pid").string()};
    if (!externalAddress.empty()) args.insert(args.end(), {"-o", externalAddress});
    return Start("gw", args, "miniupnpd.log");
}

}  // namespace corvane::test
