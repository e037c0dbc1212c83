#pragma once
// Passwords never come from the command line, where every user of the machine can read them:
// one line of standard input, or asked for without echo when standard input is a terminal.
#include <string>
#include <string_view>

namespace corvanectl {

// A Failure (kBadValue) when standard input ends before a line.
std::string ReadSecret(std::string_view name);

}  // namespace corvanectl
