/*
 * Builds a small routed network out of namespaces and veth pairs, and runs real daemons inside it.
 * SetUp lays the links, addresses, routes and NAT; a test then starts the servers it needs, which
 * all go through Start and log into dir_. The short names "gw" and "inet" become machine-wide
 * namespace names through prefix_, while lan_ acts in the test thread's own namespace. TearDown
 * stops the daemons before it deletes the namespaces recorded in made_.
 */
#include "support/home_network.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>

namespace corvane::test {

// Namespace names are shared by the whole machine, so the process id keeps test programs running
// at once apart. A skip returns before anything is recorded in made_, which leaves TearDown
// nothing to delete.
void HomeNetwork::SetUp() {
    if (!lan_.Available()) GTEST_SKIP() << "cannot make a network namespace here (needs root)";
    prefix_ = "cvsrc" + std::to_string(::getpid()) + "-";
    for (const char* where : {"gw", "inet"}) {
        lan_.Ip({"netns", "add", Namespace(where)});
        made_.push_back(Namespace(where));
        IpIn(where, {"link", "set", "lo", "up"});
    }
    // The direct link to the outside servers' private side.
    lan_.Ip({"link", "add", "lan-i", "type", "veth", "peer", "name", "inet-l"});
    // An interface loses its addresses and goes down when it changes namespace, so each moved end
    // is given its address and brought up after the move.
    lan_.Ip({"link", "set", "inet-l", "netns", Namespace("inet")});
    lan_.Ip({"addr", "add", "10.9.0.2/24", "dev", "lan-i"});
    lan_.Ip({"link", "set", "lan-i", "up"});
    IpIn("inet", {"addr", "add", "10.9.0.1/24", "dev", "inet-l"});
    IpIn("inet", {"link", "set", "inet-l", "up"});

    // The LAN behind the router.
    lan_.Ip({"link", "add", "lan-g", "type", "veth", "peer", "name", "gw-l"});
    lan_.Ip({"link", "set", "gw-l", "netns", Namespace("gw")});
    lan_.Ip({"addr", "add", "10.200.0.2/24", "dev", "lan-g"});
    lan_.Ip({"link", "set", "lan-g", "up"});
    IpIn("gw", {"addr", "add", "10.200.0.1/24", "dev", "gw-l"});
    IpIn("gw", {"link", "set", "gw-l", "up"});
    lan_.Ip({"route", "add", "default", "via", "10.200.0.1"});

    // The router's outside link, masqueraded as 203.0.113.7.
    lan_.Ip({"link", "add", "gw-x", "type", "veth", "peer", "name", "inet-g"});
    lan_.Ip({"link", "set", "gw-x", "netns", Namespace("gw")});
    lan_.Ip({"link", "set", "inet-g", "netns", Namespace("inet")});
    IpIn("gw", {"addr", "add", "203.0.113.7/24", "dev", "gw-x"});
    IpIn("gw", {"link", "set", "gw-x", "up"});
    IpIn("inet", {"addr", "add", "203.0.113.1/24", "dev", "inet-g"});
    IpIn("inet", {"link", "set", "inet-g", "up"});
    IpIn("gw", {"route", "add", "default", "via", "203.0.113.1"});
    std::string output;
    // Forwarding is a setting of each network namespace, so it has to be written from inside "gw";
    // without it the router would drop what the LAN sends outward.
    if (RunCommand({"ip", "netns", "exec", Namespace("gw"), "sysctl", "-qw", "net.ipv4.ip_forward=1"}, &output) != 0)
        throw std::runtime_error("ip_forward: " + output);
    // Masquerading takes the address gw-x has at the time rather than a fixed one, so the rule
    // stays right after MoveRouterOutside.
    WriteFile(dir_ / "nat.nft",
              "table ip nat {\n  chain post { type nat hook postrouting priority srcnat; policy accept; "
              "oifname \"gw-x\" masquerade; }\n}\n");
    if (RunCommand({"ip", "netns", "exec", Namespace("gw"), "nft", "-f", (dir_ / "nat.nft").string()}, &output) != 0)
        throw std::runtime_error("nft: " + output);
}

// Daemons go first because a namespace outlives its name while a process still runs in it.
// Deleting the namespaces also removes the veth ends inside them, and with those their peers on
// the LAN side.
void HomeNetwork::TearDown() {
    daemons_.clear();  // each killed and reaped
    for (const std::string& name : made_) RunCommand({"ip", "netns", "del", name});
}

void HomeNetwork::IpIn(const std::string& where, std::vector<std::string> args) {
    // For "gw" in process 42, the arguments "link set lo up" become "-n cvsrc42-gw link set lo
    // up".
    args.insert(args.begin(), {"-n", Namespace(where)});
    lan_.Ip(args);
}

// ip netns exec replaces itself with the daemon, so the Process stands for the daemon itself. The
// returned reference stays valid as daemons_ grows, since the vector holds pointers, and ends with
// TearDown.
Process& HomeNetwork::Start(const std::string& where, std::vector<std::string> args, const std::string& logName) {
    args.insert(args.begin(), {"ip", "netns", "exec", Namespace(where)});
    daemons_.push_back(std::make_unique<Process>(
        Process::Options{.args = args, .stdoutFile = dir_ / logName, .stderrFile = dir_ / (logName + ".err")}));
    return *daemons_.back();
}

// The zone's TTL of 0 carries over to the synthesized address, so a resolver does not keep an old
// answer after the router moves. The file name pattern expands to myip.test.zone, the file written
// here. Nothing here waits for the server to listen.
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

// The allow line lets LAN hosts map ports from 1024 up, and the deny line refuses the rest.
// Without -o the daemon reports the address it finds on gw-x.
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

void HomeNetwork::MoveRouterOutside(const std::string& from, const std::string& to) {
    IpIn("gw", {"addr", "del", from + "/24", "dev", "gw-x"});
    IpIn("gw", {"addr", "add", to + "/24", "dev", "gw-x"});
    IpIn("gw", {"route", "replace", "default", "via", "203.0.113.1"});
}

// The address file is written first because the script reads it on starting. A reply is 12 bytes:
// version 0, opcode 128, result 0, a fixed epoch of 1234 and the address. The loop rereads the
// file at least about every 50 ms and ignores an empty read, so a file caught while being
// rewritten does not blank the address. With announce off, the new address is still used in
// replies.
void HomeNetwork::StartNatPmpResponder(const std::string& address, bool announce) {
    WriteFile(dir_ / "natpmp.address", address);
    // Answers with the address in the file; when the file changes it announces the new one to
    // 224.0.0.1:5350, as a gateway does when its external address changes.
    const std::string script =
        "import socket,struct,sys,select\n"
        "s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM)\n"
        "s.bind(('10.200.0.1',5351))\n"
        "s.setsockopt(socket.IPPROTO_IP,socket.IP_MULTICAST_IF,socket.inet_aton('10.200.0.1'))\n"
        "read=lambda: open(sys.argv[1]).read().strip()\n"
        "now=read()\n"
        "reply=lambda a: struct.pack('!BBHI',0,128,0,1234)+socket.inet_aton(a)\n"
        "print('ready',flush=True)\n"
        "while True:\n"
        "  r,_,_=select.select([s],[],[],0.05)\n"
        "  if r:\n"
        "    d,a=s.recvfrom(64)\n"
        "    if len(d)==2 and d[0]==0 and d[1]==0: s.sendto(reply(now),a)\n"
        "  new=read()\n"
        "  if new and new!=now:\n"
        "    now=new\n"
        "    if sys.argv[2]=='1': s.sendto(reply(now),('224.0.0.1',5350)); print('announced',now,flush=True)\n";
    WriteFile(dir_ / "natpmp.py", script);
    Start("gw", {Python(), (dir_ / "natpmp.py").string(), (dir_ / "natpmp.address").string(), announce ? "1" : "0"},
          "natpmp.log");
    // The script prints "ready" after its bind, so no request sent from here on can come too
    // early. A failed assertion leaves this function only, not the test that called it.
    ASSERT_TRUE(WaitUntil([&] { return Log("natpmp.log").find("ready") != std::string::npos; },
                          std::chrono::seconds(20)));
}

}  // namespace corvane::test
