// CorvaneService: the public-address watcher. Without a switch it runs under the service
// manager; INSTALL and UNINSTALL register and remove it; CONSOLE runs it in the foreground.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

#include "core/environment.h"
#include "core/errors.h"
#include "core/program_paths.h"
#include "core/text_rules.h"
#include "platform/core_dumps.h"
#include "platform/event_log.h"
#include "platform/registry.h"
#include "platform/service_manager.h"
#include "platform/systemd_unit.h"
#include "service/carrier_table_seed.h"
#include "service/service_module.h"

namespace {

using namespace corvane;

struct Switches {
    bool install = false;
    bool uninstall = false;
    bool silent = false;
    bool console = false;
};

// A switch begins with "/" or "-"; letter case does not count. Other words are ignored.
Switches ParseSwitches(int argc, char** argv) {
    Switches s;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) continue;
        const std::string name = AsciiUpperCase(arg.substr(1));
        if (name == "INSTALL") s.install = true;
        else if (name == "UNINSTALL") s.uninstall = true;
        else if (name == "SILENT") s.silent = true;
        else if (name == "CONSOLE") s.console = true;
    }
    return s;
}

// The service manager's side of a registration: the unit folder must be there and writable.
void OpenServiceManager() {
    const auto dir = env::SystemdDir();
    if (::access(dir.c_str(), W_OK) != 0) {
        throw std::system_error(errno, std::generic_category());
    }
}

std::string SystemErrorText(const std::exception& e) {
    if (const auto* s = dynamic_cast<const std::system_error*>(&e)) return s->code().message();
    return e.what();
}

// The package's unit, when INSTALL and UNINSTALL would work on the folder systemd reads.
std::optional<std::filesystem::path> PackagedUnitInTheWay() {
    std::error_code ec;
    if (std::filesystem::weakly_canonical(env::SystemdDir(), ec) != std::filesystem::path(kDefaultSystemdDir)) return {};
    return PackagedUnit({std::begin(kPackageUnitDirs), std::end(kPackageUnitDirs)});
}

int Install(bool silent) {
    try {
        OpenServiceManager();
    } catch (const std::exception& e) {
        std::cerr << SystemErrorText(e) << "\n";
        return 1;
    }
    const auto unitDir = env::SystemdDir();
    try {
        if (const auto packaged = PackagedUnitInTheWay()) throw CorvaneError(PackagedUnitRefusal(*packaged));
        InstallServiceUnit(unitDir, ProgramPath());
        try {
            Hive hive(env::RegistryPath());
            SeedDefaultCarrierTable(hive, DefaultCarrierTablePath());
        } catch (...) {
            // Half an installation helps no one: the unit goes again.
            try {
                UninstallServiceUnit(unitDir);
            } catch (...) {
            }
            throw;
        }
    } catch (const std::exception& e) {
        std::cerr << "Service \"" << kServiceDisplayName << "\" failed to install with error: \""
                  << e.what() << "\"\n";
        return 1;
    }
    if (!silent) std::cout << "Service installed successfully\n";
    return 0;
}

int Uninstall(bool silent) {
    try {
        OpenServiceManager();
    } catch (const std::exception& e) {
        std::cerr << SystemErrorText(e) << "\n";
        return 1;
    }
    try {
        // The package's service and its desktop programs are the package's to end.
        if (const auto packaged = PackagedUnitInTheWay()) throw CorvaneError(PackagedUnitRefusal(*packaged));
        TCorvaneSvc::ServiceBeforeUninstall();
        UninstallServiceUnit(env::SystemdDir());
    } catch (const std::exception& e) {
        std::cerr << "Service \"" << kServiceDisplayName << "\" failed to uninstall with error: \""
                  << e.what() << "\"\n";
        return 1;
    }
    if (!silent) std::cout << "Service uninstalled successfully\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A peer that goes away mid-write must cost that write, not the process.
    ::signal(SIGPIPE, SIG_IGN);
    ForbidCoreDumps();
    const Switches switches = ParseSwitches(argc, argv);
    try {
        // The module and its timer exist from the start, as they do for every switch.
        TCorvaneSvc module;
        if (switches.install) return Install(switches.silent);
        if (switches.uninstall) return Uninstall(switches.silent);
        if (!switches.console && !StartedByServiceManager()) {
            // Started by hand: there is no manager to talk to. Shown on the terminal as well.
            SetEventLogEcho(true);
            WriteEventLog(ExecutableFileName(), EventType::Error, kNotStartedByServiceManagerText);
            return 1;
        }
        SetEventLogEcho(switches.console);
        return module.Run();
    } catch (const std::exception& e) {
        SetEventLogEcho(true);
        WriteEventLog(ExecutableFileName(), EventType::Error, e.what());
        return 1;
    }
}
