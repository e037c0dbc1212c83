#pragma once
// The systemd unit that registers the service: written by INSTALL, removed by UNINSTALL.
#include <filesystem>
#include <string>

#include "core/service_name.h"

namespace corvane {

inline constexpr const char* kDefaultSystemdDir = "/etc/systemd/system";

std::filesystem::path UnitFilePath(const std::filesystem::path& unitDir);  // dir/CorvaneSvc.service

// The unit's text: notify type, the quoted program path, started at boot after the network.
// Throws CorvaneError for a path that a unit file cannot carry (a line break).
std::string UnitFileText(const std::filesystem::path& program);

// Whether systemd itself should be told: systemctl is there, systemd runs the system and the
// unit goes into the folder systemd reads.
bool SystemdManagesUnit(const std::filesystem::path& unitDir);

// Writes the unit (mode 0644) and enables it when systemd manages it. Throws CorvaneError
// with the system's text; "The specified service already exists." when the unit is there.
// A failed enable removes the unit again.
void InstallServiceUnit(const std::filesystem::path& unitDir, const std::filesystem::path& program);

// Disables the unit when systemd manages it, then removes the file. Throws CorvaneError;
// "The specified service does not exist as an installed service." when there is no unit.
void UninstallServiceUnit(const std::filesystem::path& unitDir);

}  // namespace corvane
