/*
 * Builds the help texts as strings; printing them is left to the caller. One table of verbs feeds
 * both the full text and the text for a single command, and it also decides which commands exist,
 * since Main refuses a verb that VerbUsage does not find. Parts that depend on other tables are
 * generated on each call: the push schemes from their registry, through Filled, and the exit codes
 * from kExitCodes. The rest is fixed text, laid out by hand with descriptions starting after 27
 * columns.
 */
#include "tools/corvanectl_help.h"

#include <array>
#include <string>

#include "push/push_service.h"
#include "tools/corvanectl_failure.h"

namespace corvanectl {

namespace {

// Holds views, not copies, so entries must refer to text that lasts as long as the program, as the
// string literals below do.
struct Verb {
    // Compared exactly with what the user typed. A verb that Run handles but that has no entry
    // here is refused as unknown before Run is reached.
    std::string_view verb;
    // Each form on a line of its own: "status [--json]", then what it does, indented.
    std::string_view text;
};

// Usage prints the entries in this order. Each text ends with a newline, because the texts are
// joined with nothing between them.
constexpr std::array kVerbs{
    Verb{"status", "  status [--json]          computer name, public and local addresses, alerts on or off,\n"
                   "                           the last check and the next one due\n"},
    Verb{"reload", "  reload                   have the service read its settings again; returns once they\n"
                   "                           are in force (the unit's ExecReload)\n"},
    Verb{"check", "  check                    check the public address now and print what was found;\n"
                  "                           exit code 0 when the lookup answered, 1 when it failed\n"},
    Verb{"show", "  show [--all] [--json]    every setting by name (passwords only as set or not set);\n"
                 "                           --all adds the Run Program and FTP settings of the hidden tabs\n"},
    Verb{"set", "  set NAME VALUE [NAME VALUE]...\n"
                "                           change the named settings and save them; booleans take\n"
                "                           on/off/true/false; SMSTextProvider takes a position or a\n"
                "                           carrier name; SMSTextPhoneNumber takes 10 digits, written\n"
                "                           with blanks, dashes, dots, brackets or +1 as you like. A\n"
                "                           secret (a password, WebhookURL, WebhookHeaders) takes no\n"
                "                           VALUE: it is read from standard input, or asked for without\n"
                "                           echo on a terminal\n"},
    Verb{"providers", "  providers                the carrier table with each carrier's position\n"},
    Verb{"test-email", "  test-email               send the test email with the saved settings\n"},
    Verb{"test-sms", "  test-sms                 send the test text message with the saved settings\n"},
    Verb{"test-push", "  test-push                send the test push alert with the saved Webhook settings\n"},
    Verb{"notify", "  notify list [--json]     the push targets, each by number, scheme and host\n"
                   "  notify add               add a push target: its notification URL ({push-schemes})\n"
                   "                           is read from standard input, or asked for\n"
                   "                           without echo on a terminal, and checked by the service\n"
                   "  notify remove N          remove push target N\n"
                   "  notify test [N]          the service sends a test push to target N, or to every one\n"},
    Verb{"health", "  health set               set the health check URL (healthchecks.io or an Uptime Kuma\n"
                   "                           push URL) pinged after every check; read like notify add\n"
                   "  health clear             stop the health check pings\n"
                   "  health test              the service sends a good ping\n"},
    Verb{"history", "  history [--json]         the history of address changes\n"},
    Verb{"dns", "  dns list [--json]        the DNS names kept pointing at this address, with their state\n"
                "  dns add NAME PROTOCOL HOSTNAME [SETTING=VALUE]...\n"
                "                           keep HOSTNAME updated by PROTOCOL ('corvanectl dns add --help'\n"
                "                           lists them with their settings); the protocol's secrets are\n"
                "                           read from standard input, or asked for without echo on a terminal\n"
                "  dns set NAME SETTING=VALUE|SECRET...\n"
                "                           change an entry; a secret is named alone and read as above\n"
                "  dns remove NAME          stop keeping the entry and forget it\n"
                "  dns update NAME          update the entry's records now, also when unchanged\n"},
    Verb{"help", "  help [COMMAND]           this text, or one command's; COMMAND --help says the same\n"},
};

// Ends in a blank so that a verb or "COMMAND" can follow directly.
constexpr std::string_view kLead = "Usage: corvanectl [--port PORT] ";
constexpr std::string_view kWhere =
    "Talks to the running CorvaneService on 127.0.0.1 (port 9522, or $CORVANE_CONTROL_PORT).\n";

// The push services' schemes, from their registry, wrapped under the verb's text.
std::string PushSchemes() {
    std::string list;
    for (const corvane::PushService* service : corvane::PushServices::All())
        for (const std::string_view scheme : service->schemes) list += (list.empty() ? "" : ", ") + std::string(scheme) + "://";
    return list;
}

// A verb's text with the push services' schemes put in: the line holding them is wrapped at
// 92 columns, its further lines indented as the texts are.
std::string Filled(std::string_view text) {
    constexpr std::string_view kSchemes = "{push-schemes}";
    // Only the first placeholder is replaced, so a text may hold one; a text without it is
    // returned unchanged.
    const auto at = text.find(kSchemes);
    if (at == std::string_view::npos) return std::string(text);
    // The line starts just after the newline before the placeholder, or at 0 when it is the first
    // line.
    const auto start = text.rfind('\n', at) == std::string_view::npos ? 0 : text.rfind('\n', at) + 1;
    // The placeholder's line must end in a newline: the lengths and the tail taken below both
    // count from this position.
    const auto end = text.find('\n', at);
    // Joins what stands before the placeholder, the schemes and what stands after it. With the
    // placeholder's 14 characters at 5 and the newline at 22, the part after it is 22 - 5 - 14 = 3
    // characters long.
    const std::string line = std::string(text.substr(start, at - start)) + PushSchemes() +
                             std::string(text.substr(at + kSchemes.size(), end - at - kSchemes.size()));
    std::string wrapped;
    std::string current;
    std::size_t from = 0;
    while (from < line.size()) {
        // The search starts one past from, so a word keeps the blank in front of it, and a run of
        // blanks becomes words of one blank each. Adding the words up again therefore gives the
        // original spacing.
        auto blank = line.find(' ', from + 1);
        if (blank == std::string::npos) blank = line.size();
        const std::string word = line.substr(from, blank - from);
        // The word's leading blank is counted too: 85 characters and a word of 7 make 92 and still
        // fit, a word of 8 starts a new line. The last test prevents a break while the line holds
        // nothing but indentation, which would print a blank line.
        if (!current.empty() && current.size() + word.size() > 92 && current.find_first_not_of(' ') != std::string::npos) {
            wrapped += current + "\n";
            // Drops the word's own blank, so the new line starts exactly under the descriptions.
            current = std::string(27, ' ') + word.substr(word.find_first_not_of(' '));
        } else {
            current += word;
        }
        from = blank;
    }
    // Writes out the last line, which the loop leaves in current. The newline added here replaces
    // the one at end, so the tail is taken from end + 1; otherwise a blank line would follow.
    wrapped += current + "\n";
    return std::string(text.substr(0, start)) + wrapped + std::string(text.substr(end + 1));
}

// One line for each entry of kExitCodes, such as "  2  bad usage". The cast makes sure the number
// is printed, and a new code needs adding only to that table.
std::string ExitCodes() {
    std::string text = "Exit codes:\n";
    for (const ExitCodeMeaning& entry : kExitCodes)
        text += "  " + std::to_string(static_cast<int>(entry.code)) + "  " + entry.meaning + "\n";
    return text;
}

}  // namespace

// Returned for --help and for help without a command. A verb added to kVerbs appears here without
// further change.
std::string Usage() {
    std::string text = std::string(kLead) + "COMMAND [ARGUMENTS]\n\n" + std::string(kWhere) + "\nCommands:\n";
    for (const Verb& verb : kVerbs) text += Filled(verb.text);
    text += "\n--setting-names prints the names that set takes, each with its kind, for completion.\n\n";
    return text + ExitCodes();
}

// An empty result means the verb is unknown. Main relies on that to refuse a command before it
// contacts the service, and Help to reject its argument.
std::optional<std::string> VerbUsage(std::string_view verb) {
    for (const Verb& entry : kVerbs) {
        if (entry.verb != verb) continue;
        // The "..." stands for the arguments, as a verb may have several forms and the entry's
        // text spells them out. For "check" the first line ends in "check ...".
        return std::string(kLead) + std::string(verb) + " ...\n\n" + Filled(entry.text) + "\n" +
               std::string(kWhere) + "\n" + ExitCodes();
    }
    return std::nullopt;
}

}  // namespace corvanectl
