// corvanectl: the administrator's command-line tool for a running CorvaneService, over the
// control port, for machines without a desktop.
#include <signal.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/setting_rules.h"
#include "protocol/control_client.h"
#include "tools/corvanectl_commands.h"
#include "tools/corvanectl_dns.h"
#include "tools/corvanectl_failure.h"
#include "tools/corvanectl_push.h"
#include "tools/corvanectl_service.h"
#include "tools/corvanectl_test_messages.h"

namespace {

using namespace corvanectl;

constexpr const char* kUsage =
    "Usage: corvanectl [--port PORT] COMMAND [ARGUMENTS]\n"
    "\n"
    "Talks to the running CorvaneService on 127.0.0.1 (port 9522, or $CORVANE_CONTROL_PORT).\n"
    "\n"
    "Commands:\n"
    "  status                   computer name, public and local addresses, alerts on or off,\n"
    "                           the last check and the next one due\n"
    "  reload                   have the service read its settings again; returns once they\n"
    "                           are in force (the unit's ExecReload)\n"
    "  check                    check the public address now and print what was found;\n"
    "                           exit code 0 when the lookup answered, 1 when it failed\n"
    "  show                     every setting by name (passwords only as set or not set)\n"
    "  set NAME VALUE [NAME VALUE]...\n"
    "                           change the named settings and save them; booleans take\n"
    "                           on/off/true/false; SMSTextProvider takes a position or a\n"
    "                           carrier name. A secret (a password, WebhookURL,\n"
    "                           WebhookHeaders) takes no VALUE: it is read from standard\n"
    "                           input, or asked for without echo on a terminal\n"
    "  providers                the carrier table with each carrier's position\n"
    "  test-email               send the test email with the saved settings\n"
    "  test-sms                 send the test text message with the saved settings\n"
    "  test-push                send the test push alert with the saved Webhook settings\n"
    "  notify list              the push targets, each by number, scheme and host\n"
    "  notify add               add a push target: its notification URL (ntfy://, discord://,\n"
    "                           slack://, mattermost://, gotify://, telegram://, pushover://,\n"
    "                           generic://) is read from standard input, or asked for\n"
    "                           without echo on a terminal, and checked by the service\n"
    "  notify remove N          remove push target N\n"
    "  notify test [N]          the service sends a test push to target N, or to every one\n"
    "  health set               set the health check URL (healthchecks.io or an Uptime Kuma\n"
    "                           push URL) pinged after every check; read like notify add\n"
    "  health clear             stop the health check pings\n"
    "  health test              the service sends a good ping\n"
    "  history                  the history of address changes\n"
    "  dns list                 the DNS names kept pointing at this address, with their state\n"
    "  dns add NAME PROTOCOL HOSTNAME [SETTING=VALUE]...\n"
    "                           keep HOSTNAME updated by PROTOCOL (rfc2136, powerdns,\n"
    "                           cloudflare, dyndns2, duckdns); the protocol's secret (KeySecret,\n"
    "                           Token or Password) is read from standard input, or asked for\n"
    "                           without echo on a terminal\n"
    "  dns set NAME SETTING=VALUE|SECRET...\n"
    "                           change an entry; a secret is named alone and read as above\n"
    "  dns remove NAME          stop keeping the entry and forget it\n"
    "  dns update NAME          update the entry's records now, also when unchanged\n"
    "\n"
    "--setting-names prints the names that set takes, each with its kind, for completion.\n"
    "\n"
    "Exit code: 0 success, 1 failure, 2 bad usage, 3 service not reachable, 4 not allowed,\n"
    "5 unknown setting, 6 bad value, 7 not supported by this service.\n";

// How long one command may take on the control connection: a save waits for the hive.
constexpr std::chrono::seconds kAnswerTime{30};
// A test push goes to each target in turn, each allowed its own time-outs; a DNS update may
// ask and set records in several requests, each allowed its own too.
constexpr std::chrono::minutes kPushAnswerTime{10};

std::uint16_t PortNumber(const std::string& text) {
    const std::optional<std::uint16_t> port = corvane::ParsePort(text);
    if (!port) throw Failure{kBadUsage, "not a port number from 1 to 65535: '" + text + "'"};
    return *port;
}

// --port, else the environment's port; a bad one there is a usage error too.
corvane::ControlClientOptions ClientOptions(std::optional<std::uint16_t> port) {
    if (port) return corvane::ControlClientOptions(*port);
    try {
        return corvane::ControlClientOptions();
    } catch (const corvane::CorvaneError& e) {
        throw Failure{kBadUsage, e.what()};
    }
}

int Run(Service& service, const std::vector<std::string>& args) {
    const std::string& command = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    auto alone = [&](int (*run)(Service&)) {
        if (!rest.empty()) throw Failure{kBadUsage, command + " takes no arguments"};
        return run(service);
    };
    if (command == "status") return alone(Status);
    if (command == "show") return alone(Show);
    if (command == "set") return Set(service, rest);
    if (command == "providers") return alone(Providers);
    if (command == "check") return alone(Check);
    if (command == "reload") return alone(Reload);
    if (command == "test-email") return alone(TestEmail);
    if (command == "test-sms") return alone(TestTextMessage);
    if (command == "test-push") return alone(TestPush);
    if (command == "history") return alone(History);
    if (command == "notify") return Notify(service, rest);
    if (command == "health") return Health(service, rest);
    if (command == "dns") return Dns(service, rest);
    throw Failure{kBadUsage, "unknown command '" + command + "'"};
}

int Main(int argc, char** argv) {
    std::optional<std::uint16_t> port;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!args.empty()) {
            args.push_back(arg);  // past the command, a value may well start with "-"
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return kSuccess;
        } else if (arg == "--setting-names") {
            return PrintSettingNames();
        } else if (arg == "--port" || arg == "-p") {
            if (i + 1 >= argc) throw Failure{kBadUsage, arg + " needs a port number"};
            port = PortNumber(argv[++i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw Failure{kBadUsage, "unknown option '" + arg + "'"};
        } else {
            args.push_back(arg);
        }
    }
    if (args.empty()) throw Failure{kBadUsage, "no command given"};
    corvane::ControlClientOptions options = ClientOptions(port);
    options.timeout = args[0] == "notify" || args[0] == "health" || args[0] == "dns" ? kPushAnswerTime : kAnswerTime;
    Service service(options);
    return Run(service, args);
}

}  // namespace

int main(int argc, char** argv) {
    // A connection the service has closed must end in an error, not in SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    try {
        try {
            return Main(argc, argv);
        } catch (const corvane::CorvaneError& e) {
            throw Failure{kFailed, e.what()};
        }
    } catch (const Failure& failure) {
        std::cerr << "corvanectl: " << failure.message << '\n';
        if (failure.code == kBadUsage) std::cerr << "Try 'corvanectl --help'.\n";
        std::cout.flush();
        return failure.code;
    } catch (const std::exception& e) {
        std::cerr << "corvanectl: " << e.what() << '\n';
        return kFailed;
    }
}
