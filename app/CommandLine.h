#pragma once
// The command line, read before anything of the program starts (no
// display, no database, no lock on it). `--help` and `--version` print and
// end, as Linux programs do. The options Qt takes for itself (-platform,
// -display, -style, -session from a session manager, ...) are left to Qt,
// in the forms Qt reads them. Anything else is a mistake: the usage goes
// to standard error and the program ends with status 2, rather than start
// a whole recorder that ignores what it was told.

#include <optional>
#include <string>

namespace CommandLine {

// The usage's status, as for other command-line programs.
inline constexpr int kMisuse = 2;

// How the program ends without starting.
struct Ending {
    std::string text;
    // Standard error for a mistake, standard output for an answer.
    bool toStandardError = false;
    int status = 0;
};

// What to print and the status to end with, when the arguments ask for an
// answer or hold one the program does not take; nothing when the program
// is to start. The arguments are read in order: an option's value is never
// read as an option.
std::optional<Ending> Answer(int argc, const char* const* argv);

}  // namespace CommandLine
