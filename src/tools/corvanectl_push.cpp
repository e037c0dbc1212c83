/*
 * Carries out the notify and health verbs: the first word picks the action, the word count is
 * checked, and one or two Service calls do the work. Wrong usage and failed tests leave as a
 * Failure, so a returned value is kSuccess. URLs are read through ReadSecret, while targets are
 * named by their number in the list.
 */
#include "tools/corvanectl_push.h"

#include <iostream>

#include "core/text_rules.h"
#include "tools/corvanectl_failure.h"
#include "tools/corvanectl_output.h"
#include "tools/corvanectl_secret.h"

namespace corvanectl {

namespace {

// Refuses 0 as well as text that does not parse, since targets count from 1. Whether such a target
// exists is left to the service.
int Number(const std::string& text) {
    const auto number = corvane::ParseDecimal(text, 6);
    if (!number || *number < 1) throw Failure{kBadUsage, "not a target number: '" + text + "'"};
    return static_cast<int>(*number);
}

// The outcome's lines are printed before the failure is thrown, so the user sees them also when
// the test did not succeed.
int Tested(const corvane::ControlClient::TestOutcome& outcome, const char* success) {
    for (const auto& line : outcome.lines) std::cout << line << '\n';
    if (!outcome.sent) throw Failure{kFailed, outcome.failure};
    std::cout << success << '\n';
    return kSuccess;
}

// The args must hold the action word, or the subtraction wraps; both verbs refuse an empty list
// first. For "test 3", given is 1, which lies within 0 to 1.
void Arguments(const std::vector<std::string>& args, std::size_t least, std::size_t most) {
    const std::size_t given = args.size() - 1;
    if (given < least || given > most)
        throw Failure{kBadUsage, args[0] + (most == 0 ? " takes no arguments" : " takes a target number")};
}

}  // namespace

int Notify(Service& service, const std::vector<std::string>& args) {
    if (args.empty()) throw Failure{kBadUsage, "notify needs list, add, remove or test"};
    const std::string& what = args[0];
    if (what == "list") {
        Arguments(args, 0, 0);
        const auto targets = service.NotifyTargets();
        // With --json an empty list goes on to Print and gives [], so that scripts can parse the
        // output in either case.
        if (targets.empty() && !Output().json) {
            std::cout << "No push targets.\n";
            return kSuccess;
        }
        Table table{{"#", "TARGET"}, {"number", "target"}, {}};
        // The number is the place in the list plus one, made anew at each listing. It is a text
        // cell, so JSON shows "1" in quotes.
        for (std::size_t i = 0; i < targets.size(); ++i) table.rows.push_back({std::to_string(i + 1), targets[i]});
        Print(table);
        return kSuccess;
    }
    if (what == "add") {
        Arguments(args, 0, 0);
        // The URL holds a token: never an argument, which every user can read.
        const std::string url = ReadSecret("Notification URL");
        service.AddNotifyTarget(url);
        // The number is the list's length, asked for in a second command once the target is
        // stored; if that command fails, the target has still been added.
        std::cout << "Added target " << service.NotifyTargets().size() << ".\n";
        return kSuccess;
    }
    if (what == "remove") {
        Arguments(args, 1, 1);
        // Number throws before the service is called, so a mistyped number removes nothing.
        service.RemoveNotifyTarget(Number(args[1]));
        std::cout << "Removed target " << args[1] << ".\n";
        return kSuccess;
    }
    if (what == "test") {
        Arguments(args, 0, 1);
        return Tested(service.TestNotifyTargets(args.size() > 1 ? std::optional<int>(Number(args[1])) : std::nullopt),
                      "The test push was sent.");
    }
    throw Failure{kBadUsage, "unknown notify command '" + what + "'; it takes list, add, remove or test"};
}

int Health(Service& service, const std::vector<std::string>& args) {
    if (args.empty()) throw Failure{kBadUsage, "health needs set, clear or test"};
    const std::string& what = args[0];
    // Checked before the action is recognised, so an unknown word with further arguments is
    // reported for its arguments.
    Arguments(args, 0, 0);
    if (what == "set") {
        service.SetHealthCheckURL(ReadSecret("Health check URL"));
        std::cout << "The health check URL is set.\n";
        return kSuccess;
    }
    if (what == "clear") {
        service.SetHealthCheckURL("");
        std::cout << "The health check URL is cleared.\n";
        return kSuccess;
    }
    if (what == "test") return Tested(service.TestHealthCheck(), "The health check ping was sent.");
    throw Failure{kBadUsage, "unknown health command '" + what + "'; it takes set, clear or test"};
}

}  // namespace corvanectl
