#pragma once
// The command line's own answers: `--help` and `--version` print and end,
// as Linux programs do, before anything of the program starts (no display,
// no database, no lock on it). Every other argument is left to Qt, which
// takes its own (-platform, -display, -session from a session manager) and
// ignores the rest.

#include <optional>
#include <string>

namespace CommandLine {

// What to print on standard output and end with status 0, when the first of
// `--help`, `-h`, `--version` or `-v` among the arguments asks for it;
// nothing when the program is to start.
std::optional<std::string> Answer(int argc, const char* const* argv);

}  // namespace CommandLine
