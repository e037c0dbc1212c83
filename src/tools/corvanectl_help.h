#pragma once
// corvanectl's usage: one entry per verb, from which the whole usage, each verb's --help and
// "corvanectl help VERB" are printed.
#include <optional>
#include <string>
#include <string_view>

namespace corvanectl {

// The whole usage, with the table of exit codes.
std::string Usage();
// One verb's usage; nullopt for a word that is no verb.
std::optional<std::string> VerbUsage(std::string_view verb);

}  // namespace corvanectl
