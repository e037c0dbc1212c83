// corvanectl: the administrator's command-line tool for a running CorvaneService, over the
// control port, for machines without a desktop. Settings are read with GetSettings, changed
// by name and written back whole with a save; passwords never travel on the command line.
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/cellular_provider.h"
#include "common/control_client.h"
#include "common/errors.h"
#include "common/history_log_reader.h"
#include "common/program_paths.h"
#include "common/settings_table.h"
#include "common/text_rules.h"
#include "tools/test_messages.h"

namespace {

using corvane::SettingRow;
using corvane::SettingsList;
using corvane::StringList;
using corvane::TServiceSettings;

// Exit codes, one per kind of failure (the manual page lists them).
enum ExitCode {
    kSuccess = 0,
    kFailed = 1,          // a test message was not sent, the history cannot be read, ...
    kBadUsage = 2,
    kUnreachable = 3,     // nothing answers on the control port
    kNotAllowed = 4,      // the service refused this user
    // Also used when the name is known but belongs to a value that set cannot save.
    kUnknownSetting = 5,
    kBadValue = 6,
};

// Goes to standard output for --help and to standard error after a usage error. Its exit codes
// repeat the ExitCode values, so the two must change together.
constexpr const char* kUsage =
    "Usage: corvanectl [--port PORT] COMMAND [ARGUMENTS]\n"
    "\n"
    "Talks to the running CorvaneService on 127.0.0.1 (port 9522, or $CORVANE_CONTROL_PORT).\n"
    "\n"
    "Commands:\n"
    "  status                   computer name, public and local address\n"
    "  show                     every setting by name (passwords only as set or not set)\n"
    "  set NAME VALUE [NAME VALUE]...\n"
    "                           change the named settings and save them; booleans take\n"
    "                           on/off/true/false; SMSTextProvider takes a position or a\n"
    "                           carrier name. A password takes no VALUE: it is read from\n"
    "                           standard input, or asked for without echo on a terminal\n"
    "  providers                the carrier table with each carrier's position\n"
    "  test-email               send a test email with the saved settings\n"
    "  test-sms                 send a test text message with the saved settings\n"
    "  history                  the history of address changes\n"
    "\n"
    "--setting-names prints the names that set takes, each with its kind, for completion.\n"
    "\n"
    "Exit code: 0 success, 1 failure, 2 bad usage, 3 service not reachable, 4 not allowed,\n"
    "5 unknown setting, 6 bad value.\n";

// An error that ends the program with its exit code and message.
struct Failure {
    // Failure has no base class, so handlers for CorvaneError or std::exception let it pass, and
    // only main's own handler ends it. The code becomes the exit status.
    ExitCode code;
    std::string message;
};

// Folds ASCII letters only, whatever the locale; other bytes, such as those of UTF-8 letters, stay
// as they are.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The sizes are compared first because std::equal reads as many characters from b as a has.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

// The setting a user names, in any letter case (registry value names ignore it too).
const SettingRow& SettingNamed(std::string_view name) {
    // Returns the table's own row, not a copy, which lets Set keep its address while it works
    // through the changes.
    for (const SettingRow& row : corvane::kSettingsTable)
        if (EqualsIgnoringCase(row.name, name)) return row;
    throw Failure{kUnknownSetting,
                  "unknown setting '" + std::string(name) + "'; 'corvanectl show' lists the settings"};
}

class Service {
public:
    explicit Service(corvane::ControlClientOptions options) : client_(options), port_(options.port) {}

    // Runs one command, turning the client's errors into messages a user can act on.
    template <class Command>
    auto Ask(Command&& command) {
        // The result of the command is passed on unchanged. The three errors caught here get a
        // message and exit code of their own; others travel on to main.
        try {
            return command(client_);
        } catch (const corvane::ControlConnectError& e) {
            throw Failure{kUnreachable, "cannot reach CorvaneService on 127.0.0.1:" + std::to_string(port_) +
                                            ": " + e.what() +
                                            "\nIs it running? See 'systemctl status CorvaneSvc'."};
        } catch (const corvane::ControlTimeoutError& e) {
            throw Failure{kUnreachable, "CorvaneService on 127.0.0.1:" + std::to_string(port_) +
                                            " does not answer: " + e.what()};
        } catch (const corvane::ControlClosedError&) {
            // A connection closed without a reply is reported as a refusal, with its own exit
            // code, so scripts can tell it from a service that is not running.
            throw Failure{kNotAllowed,
                          "CorvaneService closed the connection without an answer: it serves only root, "
                          "its own user _corvane and members of the group corvane.\n"
                          "Add yourself with 'sudo usermod -aG corvane $USER' and log in again."};
        }
    }

    // Lays the reply over the initial settings. A reply that cannot be read ends the command, so
    // Set never writes half-read settings back.
    TServiceSettings Settings() {
        StringList lines = Ask([](corvane::ControlClient& c) { return c.GetSettings(); });
        TServiceSettings settings = corvane::InitialServiceSettings();
        try {
            corvane::ReadList(lines, SettingsList::GetSettings, settings);
        } catch (const corvane::CorvaneError& e) {
            throw Failure{kFailed, std::string("the service's settings reply is not whole: ") + e.what()};
        }
        return settings;
    }

    StringList Status() {
        StringList lines = Ask([](corvane::ControlClient& c) { return c.UpdateStatus(); });
        // Element 0 is the count line and the texts follow from 1. Padding a short reply to four
        // elements lets callers index 1 to 3 directly; missing texts come out empty, and a longer
        // reply is not cut.
        lines.resize(std::max<std::size_t>(lines.size(), 4));
        return lines;
    }

    // The carrier lines, position 0 first.
    std::vector<corvane::TCellularProvider> Providers() {
        // Nothing is kept between calls: each one asks the service again, so callers that need the
        // table more than once hold on to the result.
        return corvane::ParseCellularProviders(
            Ask([](corvane::ControlClient& c) { return c.GetCellularProviders(); }));
    }

    // Sends the full list, not just what changed, so the argument should start from Settings();
    // otherwise unrelated settings would be overwritten too.
    void Save(const TServiceSettings& settings) {
        StringList request = corvane::BuildList(settings, SettingsList::SaveSettings);
        Ask([&](corvane::ControlClient& c) {
            c.SaveSettings(request);
            return 0;
        });
    }

private:
    corvane::ControlClient client_;
    std::uint16_t port_;
};

// ---- values as a user reads and writes them ---------------------------------------------

std::string ShownValue(const TServiceSettings& settings, const SettingRow& row,
                       const std::vector<corvane::TCellularProvider>& providers) {
    std::string text = corvane::SettingText(settings, row);
    // Must stay ahead of the other cases: this is what keeps the text of a password from being
    // printed.
    if (row.secret) return text.empty() ? "(not set)" : "(set)";
    // Only "0" reads as off; any other text, including the "-1" that BooleanText produces, reads
    // as on.
    if (row.kind == corvane::SettingKind::Boolean) return text == "0" ? "off" : "on";
    // Adds the carrier's name to its position, so "3" is shown as "3 (NAME)" with the name of
    // entry 3. A position outside the table, such as -1, or text that is not a number is shown as
    // it is.
    if (row.name == "SMSTextProvider") {
        try {
            int position = corvane::StrToInt(text);
            if (position >= 0 && static_cast<std::size_t>(position) < providers.size())
                return text + " (" + providers[static_cast<std::size_t>(position)].Name + ")";
        } catch (const corvane::ConvertError&) {
        }
    }
    return text;
}

// Turns the accepted words into the list's own form, "-1" for on and "0" for off, in any letter
// case: "Yes" becomes "-1". Any other word is a bad value.
std::string BooleanText(const SettingRow& row, std::string_view value) {
    for (std::string_view on : {"on", "true", "yes", "1", "-1"})
        if (EqualsIgnoringCase(value, on)) return "-1";
    for (std::string_view off : {"off", "false", "no", "0"})
        if (EqualsIgnoringCase(value, off)) return "0";
    throw Failure{kBadValue, std::string(row.name) + " is on or off, not '" + std::string(value) + "'"};
}

// Empty text is refused explicitly, since all_of holds for an empty range. Callers check this and
// the length before std::stoi, so it neither throws nor meets a sign or a space.
bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The list form of a value typed by the user, checked as far as the service would choke on it.
std::string ListText(const SettingRow& row, const std::string& value,
                     const std::vector<corvane::TCellularProvider>& providers) {
    // The list carries one value per line, so a line break inside a value would shift those after
    // it. Passwords pass through this check as well.
    if (value.find_first_of("\r\n") != std::string::npos)
        throw Failure{kBadValue, std::string(row.name) + " cannot hold a line break"};
    if (row.kind == corvane::SettingKind::Boolean) return BooleanText(row, value);
    if (row.name == "SMTPPort") {
        // The order matters: at most five digits reach std::stoi, which an int can hold. "70000"
        // passes the length check and fails the range; "abc" stops at the first test.
        if (!AllDigits(value) || value.size() > 5 || std::stoi(value) < 1 || std::stoi(value) > 65535)
            throw Failure{kBadValue, "SMTPPort is a port number from 1 to 65535, not '" + value + "'"};
    }
    if (row.name == "SMSTextProvider") {
        if (value == "-1") return value;
        // Converting to a number and back drops leading zeros: with at least 8 carriers, "007" is
        // stored as "7". Digits outside the table fall through to the comparison with the names.
        if (AllDigits(value) && value.size() < 6 && static_cast<std::size_t>(std::stoi(value)) < providers.size())
            return std::to_string(std::stoi(value));
        // The position is what gets stored, not the name. If two carriers share a name, the first
        // one wins.
        for (std::size_t k = 0; k < providers.size(); ++k)
            if (EqualsIgnoringCase(providers[k].Name, value)) return std::to_string(k);
        // The size is made signed before 1 is taken away, so that an empty table does not wrap
        // round to a huge number.
        throw Failure{kBadValue, "SMSTextProvider is -1 (none), a position from 0 to " +
                                     std::to_string(static_cast<long>(providers.size()) - 1) +
                                     " or a carrier name, not '" + value +
                                     "'; 'corvanectl providers' lists them"};
    }
    return value;
}

// A password from standard input (one line), or asked for without echo on a terminal.
std::string ReadSecret(const SettingRow& row) {
    // Each call takes one line, so several passwords on standard input must come in the order
    // their names have on the command line.
    std::string line;
    if (::isatty(STDIN_FILENO)) {
        // The prompt goes to standard error, which keeps standard output free of it.
        std::cerr << row.name << ": " << std::flush;
        termios old {};
        // The terminal's modes are changed, and later put back, only if the present ones could be
        // read.
        bool restore = ::tcgetattr(STDIN_FILENO, &old) == 0;
        if (restore) {
            termios quiet = old;
            // Clears only the echo; line editing stays on, so the user can still correct a typing
            // error before Enter.
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
        std::getline(std::cin, line);
        if (restore) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
        // The user's Enter was not echoed, so the cursor is still on the prompt's line.
        std::cerr << '\n';
    } else if (!std::getline(std::cin, line)) {
        throw Failure{kBadValue, std::string(row.name) + ": no password on standard input"};
    }
    // Input with CRLF line ends leaves a CR here, which ListText would refuse as a line break.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// ---- commands ------------------------------------------------------------------------------

void PrintPairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
    // Finds the longest name first so that the values line up two spaces after it. For the status
    // output that is "Public IP Address" with 17 characters, so values start after 19. Lengths are
    // in bytes.
    std::size_t width = 0;
    for (const auto& [name, value] : pairs) width = std::max(width, name.size());
    for (const auto& [name, value] : pairs)
        std::cout << std::left << std::setw(static_cast<int>(width) + 2) << name << value << '\n';
}

int Status(Service& service) {
    StringList status = service.Status();
    PrintPairs({{"Computer Name", status[1]}, {"Public IP Address", status[2]}, {"Local IP Address", status[3]}});
    return kSuccess;
}

int Show(Service& service) {
    // The carriers are fetched as well, so that ShownValue can name the one chosen. Rows without a
    // getSettingsLine are left out.
    TServiceSettings settings = service.Settings();
    auto providers = service.Providers();
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const SettingRow& row : corvane::kSettingsTable)
        if (row.getSettingsLine) pairs.emplace_back(row.name, ShownValue(settings, row, providers));
    PrintPairs(pairs);
    return kSuccess;
}

// Works in stages: collect the changes, fetch the current settings, apply the changes to them,
// save the whole, then read it back. An exception before the save leaves the service's settings as
// they were.
int Set(Service& service, const std::vector<std::string>& args) {
    if (args.empty()) throw Failure{kBadUsage, "set needs NAME VALUE pairs"};
    // Every name and value is checked before anything is asked or saved.
    struct Change {
        const SettingRow* row;
        std::optional<std::string> value;  // none: a password still to read
    };
    std::vector<Change> changes;
    // This pass checks the names and that each value is present. The values themselves are checked
    // further down, once the carrier table is at hand, and still before the save.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const SettingRow& row = SettingNamed(args[i]);
        if (!row.saveSettingsLine)
            throw Failure{kUnknownSetting, std::string(row.name) + " is not a setting; the service fills it in itself"};
        if (row.secret) {
            // Takes no argument after the name, so the next one is read as another setting's name;
            // this also keeps the password out of the process list.
            changes.push_back({&row, std::nullopt});
            continue;
        }
        if (i + 1 >= args.size()) throw Failure{kBadUsage, std::string(row.name) + " needs a value"};
        // Moves i past the value, so the loop goes on with the next name.
        changes.push_back({&row, args[++i]});
    }
    // Save sends the full list, so the settings not named on the command line must come from the
    // service's present state.
    TServiceSettings settings = service.Settings();
    auto providers = service.Providers();
    for (Change& change : changes) {
        // Passwords are read only here, after the service has answered, so an unreachable service
        // fails before the user is asked for anything.
        std::string text = change.value ? ListText(*change.row, *change.value, providers)
                                        : ListText(*change.row, ReadSecret(*change.row), providers);
        // Changes apply in the order given, so a setting named twice keeps its last value:
        // "SMTPPort 25 SMTPPort 587" saves 587.
        corvane::StoreSettingText(settings, *change.row, text);
    }
    service.Save(settings);
    // Read back, so that a save the service could not store does not pass for a success.
    TServiceSettings stored = service.Settings();
    for (const Change& change : changes) {
        // Compares with the settings as sent, not with the text typed, so a setting named twice is
        // checked against its final value both times.
        if (corvane::SettingText(stored, *change.row) != corvane::SettingText(settings, *change.row))
            throw Failure{kFailed, "the service did not store " + std::string(change.row->name) +
                                       "; see 'journalctl -u CorvaneSvc'"};
    }
    return kSuccess;
}

int Providers(Service& service) {
    // The number printed is the index in the table, the same position that set accepts for
    // SMSTextProvider.
    auto providers = service.Providers();
    for (std::size_t k = 0; k < providers.size(); ++k)
        std::cout << std::right << std::setw(3) << k << "  " << providers[k].Name << " (" << providers[k].Gateway
                  << ")\n";
    return kSuccess;
}

// Reads the log file directly on this machine and asks the service nothing, hence no Service
// parameter.
int History() {
    auto rows = corvane::ReadHistoryLog(corvane::LogFilePath());
    // No log is not treated as a failure: the command says so and still exits with 0.
    if (!rows) {
        std::cout << "(no history yet)\n";
        return kSuccess;
    }
    std::vector<std::pair<std::string, std::string>> lines;
    std::size_t width = 0;
    for (const StringList& row : *rows) width = std::max(width, corvane::ListAt(row, 0).size());
    for (const StringList& row : *rows) {
        // The first column is as wide as its longest entry plus two. The second is padded to 17
        // characters, and longer text is not cut. Missing second and third columns print as empty.
        std::cout << std::left << std::setw(static_cast<int>(width) + 2) << corvane::ListAt(row, 0)
                  << std::setw(17) << (row.size() > 1 ? row[1] : "") << (row.size() > 2 ? row[2] : "") << '\n';
    }
    return kSuccess;
}

// Uses the settings the service holds, so changes must be saved before they can be tested. The
// carriers are requested only for a text message. A message that was not sent ends with kFailed
// and the result's text.
int SendTest(Service& service, bool textMessage) {
    TServiceSettings settings = service.Settings();
    StringList status = service.Status();
    corvane::TestMessageResult result =
        textMessage ? corvane::SendTestTextMessage(settings, status, service.Providers())
                    : corvane::SendTestEmail(settings, status);
    if (!result.sent) throw Failure{kFailed, result.text};
    std::cout << result.text << '\n';
    return kSuccess;
}

// For completion scripts: each name that set takes, with its kind.
int PrintSettingNames() {
    // Needs no running service. It skips the same rows that Set refuses, so completion offers only
    // names that set takes. The password test comes first; what is neither password nor boolean is
    // listed as text.
    for (const SettingRow& row : corvane::kSettingsTable) {
        if (!row.saveSettingsLine) continue;
        const char* kind = row.secret ? "password" : row.kind == corvane::SettingKind::Boolean ? "boolean" : "text";
        std::cout << row.name << ' ' << kind << '\n';
    }
    return kSuccess;
}

int Run(Service& service, const std::vector<std::string>& args) {
    // Requires at least one argument, which main makes sure of before calling.
    const std::string& command = args[0];
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // Used on the left of the comma operator below, so it runs first, and stray arguments stop the
    // command before it asks the service anything.
    auto noArguments = [&] {
        if (!rest.empty()) throw Failure{kBadUsage, command + " takes no arguments"};
    };
    if (command == "status") return noArguments(), Status(service);
    if (command == "show") return noArguments(), Show(service);
    if (command == "set") return Set(service, rest);
    if (command == "providers") return noArguments(), Providers(service);
    if (command == "test-email") return noArguments(), SendTest(service, false);
    if (command == "test-sms") return noArguments(), SendTest(service, true);
    if (command == "history") return noArguments(), History();
    throw Failure{kBadUsage, "unknown command '" + command + "'"};
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    corvane::ControlClientOptions options;
    options.timeout = std::chrono::seconds(30);
    try {
        // The inner try turns a CorvaneError into a Failure. Thrown from its handler, that reaches
        // the outer try, so one place prints the message and picks the exit code.
        try {
            for (int i = 1; i < argc; ++i) {
                std::string arg = argv[i];
                // The first argument that is not an option is the command, and everything after it
                // belongs to the command. So --port counts only when it comes before it.
                if (!args.empty()) {
                    args.push_back(std::move(arg));  // a value may well start with "-"
                } else if (arg == "--help" || arg == "-h") {
                    std::cout << kUsage;
                    return kSuccess;
                } else if (arg == "--setting-names") {
                    // Returns from inside the loop, as --help does, so later arguments are not
                    // looked at and no Service is created.
                    return PrintSettingNames();
                } else if (arg == "--port" || arg == "-p") {
                    if (i + 1 >= argc) throw Failure{kBadUsage, arg + " needs a port number"};
                    std::string port = argv[++i];
                    // Digits and length are tested before std::stoi, and the range before the
                    // cast, so the value fits 16 bits: "65536" is refused, not wrapped to 0.
                    if (!AllDigits(port) || port.size() > 5 || std::stoi(port) < 1 || std::stoi(port) > 65535)
                        throw Failure{kBadUsage, "not a port number: '" + port + "'"};
                    options.port = static_cast<std::uint16_t>(std::stoi(port));
                } else if (arg.size() > 1 && arg[0] == '-') {
                    throw Failure{kBadUsage, "unknown option '" + arg + "'"};
                } else {
                    args.push_back(std::move(arg));
                }
            }
            if (args.empty()) throw Failure{kBadUsage, "no command given"};
            // Created only after the loop, when options holds its final port.
            Service service(options);
            return Run(service, args);
        } catch (const corvane::CorvaneError& e) {
            throw Failure{kFailed, e.what()};
        }
    } catch (const Failure& failure) {
        std::cerr << "corvanectl: " << failure.message << '\n';
        // The usage text follows only mistakes on the command line; after other failures it would
        // bury the message.
        if (failure.code == kBadUsage) std::cerr << '\n' << kUsage;
        return failure.code;
    } catch (const std::exception& e) {
        // Standard library exceptions that are not a CorvaneError end here, with the general
        // failure code.
        std::cerr << "corvanectl: " << e.what() << '\n';
        return kFailed;
    }
}
