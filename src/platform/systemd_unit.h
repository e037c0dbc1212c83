#pragma once
// The systemd unit that registers the service: written by INSTALL, removed by UNINSTALL.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/service_name.h"

namespace corvane {

inline constexpr const char* kDefaultSystemdDir = "/etc/systemd/system";

std::filesystem::path UnitFilePath(const std::filesystem::path& unitDir);  // dir/CorvaneSvc.service

// The unit's text: the package's hardened unit (notify type, the service's own user and its
// sandbox, started at boot after the network) with the quoted program path, and corvanectl
// beside it for reloads. Throws CorvaneError for a path that a unit file cannot carry (a line
// break).
std::string UnitFileText(const std::filesystem::path& program);

// The package's system users and groups, as systemd-sysusers lines.
std::vector<std::string> SystemUsersLines();

// Whether systemd itself should be told: systemctl is there, systemd runs the system and the
// unit goes into the folder systemd reads.
bool SystemdManagesUnit(const std::filesystem::path& unitDir);

// Where a package puts its units; a unit of ours there belongs to the package.
inline constexpr const char* kPackageUnitDirs[] = {"/lib/systemd/system", "/usr/lib/systemd/system"};

// The package's CorvaneSvc.service in one of these folders, if there is one.
std::optional<std::filesystem::path> PackagedUnit(const std::vector<std::filesystem::path>& packageDirs);

// The text INSTALL and UNINSTALL fail with when the package's unit is there: a unit in
// /etc/systemd/system would silently win over the package's hardened one.
std::string PackagedUnitRefusal(const std::filesystem::path& unit);

// Writes the unit (mode 0644) and enables it when systemd manages it; into the folder systemd
// reads, it first makes the package's users with systemd-sysusers. Throws CorvaneError
// with the system's text; "The specified service already exists." when the unit is there.
// A failed enable removes the unit again.
void InstallServiceUnit(const std::filesystem::path& unitDir, const std::filesystem::path& program);

// Disables the unit when systemd manages it, then removes the file. Throws CorvaneError;
// "The specified service does not exist as an installed service." when there is no unit.
void UninstallServiceUnit(const std::filesystem::path& unitDir);

}  // namespace corvane
