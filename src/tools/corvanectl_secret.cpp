#include "tools/corvanectl_secret.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <iostream>

#include "tools/corvanectl_failure.h"

namespace corvanectl {

namespace {

// The terminal as it was before echo was switched off, for the signal handler.
termios savedTerminal{};

extern "C" void RestoreTerminalAndDie(int signal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Echo off for as long as it lives, also when the user interrupts the prompt.
class QuietTerminal {
public:
    QuietTerminal() {
        if (::tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
        handlers_ = true;
        for (int signal : kSignals) {
            struct sigaction action {};
            action.sa_handler = RestoreTerminalAndDie;
            ::sigaction(signal, &action, &previous_[Index(signal)]);
        }
        termios quiet = savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
    }
    ~QuietTerminal() {
        if (active_) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        if (handlers_)
            for (int signal : kSignals) ::sigaction(signal, &previous_[Index(signal)], nullptr);
    }
    QuietTerminal(const QuietTerminal&) = delete;
    QuietTerminal& operator=(const QuietTerminal&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    static std::size_t Index(int signal) {
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            if (kSignals[i] == signal) return i;
        return 0;
    }
    struct sigaction previous_[std::size(kSignals)] {};
    bool handlers_ = false;
    bool active_ = false;
};

// One line without its CR LF or LF; false at the end of the input.
bool ReadLine(std::string& line) {
    if (!std::getline(std::cin, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

std::string ReadLines(std::string_view name, bool severalLines) {
    std::string text, line;
    if (!ReadLine(text)) throw Failure{kBadValue, std::string(name) + ": no value on standard input"};
    if (!severalLines) return text;
    if (text.empty()) return text;
    while (ReadLine(line) && !line.empty()) text += "\n" + line;
    return text;
}

}  // namespace

std::string ReadSecret(std::string_view name, bool severalLines) {
    if (!::isatty(STDIN_FILENO)) return ReadLines(name, severalLines);
    // Echo goes off before the prompt: what is typed (or pasted) once it shows is neither
    // echoed nor thrown away.
    QuietTerminal quiet;
    std::cerr << name << (severalLines ? " (one per line, an empty line ends them; not shown):\n" : " (not shown): ")
              << std::flush;
    return ReadLines(name, severalLines);
}

}  // namespace corvanectl
