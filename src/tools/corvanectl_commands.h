#pragma once
// corvanectl's commands. Each prints its result on standard output and returns the exit code,
// or throws a Failure.
#include <string>
#include <vector>

#include "tools/corvanectl_service.h"

namespace corvanectl {

int Status(Service& service);
int Show(Service& service);
int Set(Service& service, const std::vector<std::string>& args);  // NAME VALUE pairs
int Providers(Service& service);
// Checks now and prints what the check found; 0 when the lookup answered (changed or not), 1
// when it failed.
int Check(Service& service);
int Reload(Service& service);
int History(Service& service);
// For completion scripts: each name that set takes, with its kind (boolean, text, password).
int PrintSettingNames();

}  // namespace corvanectl
