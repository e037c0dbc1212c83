#pragma once
// Passwords never come from the command line, where every user of the machine can read them:
// one line of standard input, or asked for without echo when standard input is a terminal.
#include <string>
#include <string_view>

namespace corvanectl {

// A Failure (kBadValue) when standard input ends before a line. With severalLines, the lines
// up to an empty one (or the end of the input), joined by line feeds.
std::string ReadSecret(std::string_view name, bool severalLines = false);

}  // namespace corvanectl
