// corvanectl: the administrator's command-line tool for a running CorvaneService, over the
// control port, for machines without a desktop.
#include <signal.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/setting_rules.h"
#include "protocol/control_client.h"
#include "tools/corvanectl_commands.h"
#include "tools/corvanectl_dns.h"
#include "tools/corvanectl_failure.h"
#include "tools/corvanectl_help.h"
#include "tools/corvanectl_output.h"
#include "tools/corvanectl_push.h"
#include "tools/corvanectl_service.h"
#include "tools/corvanectl_test_messages.h"

namespace {

using namespace corvanectl;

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
        // Turned into a Failure here because main would report a CorvaneError as kFailed, while a
        // bad port in the environment has to end with kBadUsage.
        throw Failure{kBadUsage, e.what()};
    }
}

// Which verbs take --json and --all; any verb takes --help.
bool TakesJson(const std::string& command, const std::vector<std::string>& rest) {
    if (command == "status" || command == "show" || command == "history") return true;
    return (command == "dns" || command == "notify") && !rest.empty() && rest[0] == "list";
}

// Takes the verb's options out of its arguments (set's values are left alone: a value may well
// start with "-"). True when --help was among them.
bool VerbOptions(const std::string& command, std::vector<std::string>& rest) {
    if (command == "set") return !rest.empty() && (rest[0] == "--help" || rest[0] == "-h");
    // dns add --help lists the providers with their values: the dns verb answers it itself.
    if (command == "dns" && rest.size() == 2 && rest[0] == "add" && (rest[1] == "--help" || rest[1] == "-h"))
        return false;
    bool help = false;
    std::vector<std::string> kept;
    for (const std::string& arg : rest) {
        if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--json" && TakesJson(command, kept)) {
            Output().json = true;
        } else if (arg == "--all" && command == "show") {
            Output().all = true;
        } else {
            kept.push_back(arg);
        }
    }
    rest = std::move(kept);
    return help;
}

int Help(const std::vector<std::string>& rest) {
    if (rest.empty()) {
        std::cout << Usage();
        return kSuccess;
    }
    if (rest.size() > 1) throw Failure{kBadUsage, "help takes one COMMAND"};
    const auto usage = VerbUsage(rest[0]);
    if (!usage) throw Failure{kBadUsage, "unknown command '" + rest[0] + "'"};
    std::cout << *usage;
    return kSuccess;
}

int Run(Service& service, const std::vector<std::string>& args) {
    const std::string& command = args[0];
    std::vector<std::string> rest(args.begin() + 1, args.end());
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
            std::cout << Usage();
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
    // Help needs no service.
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "help") return Help(rest);
    if (!VerbUsage(args[0])) throw Failure{kBadUsage, "unknown command '" + args[0] + "'"};
    if (VerbOptions(args[0], rest)) return Help({args[0]});
    args.resize(1);
    args.insert(args.end(), rest.begin(), rest.end());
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
        // One prefix: the texts the desktop shows in a box start with their own "Error: ".
        std::string_view message = failure.message;
        if (message.starts_with("Error: ")) message.remove_prefix(7);
        std::cerr << "corvanectl: " << message << '\n';
        if (failure.code == kBadUsage) std::cerr << "Try 'corvanectl --help'.\n";
        std::cout.flush();
        return failure.code;
    } catch (const std::exception& e) {
        std::cerr << "corvanectl: " << e.what() << '\n';
        return kFailed;
    }
}
