#pragma once
// The command line, in two steps around Qt's application object.
// `--help` and `--version` print and end, as Linux programs do, before
// anything of the program starts: no display, no database, no lock on it.
// Every other argument goes first to Qt, whose application object and
// platform take the options they read (-platform, -display, -style,
// -session, -qmljsdebugger=..., ...) out of the arguments; what they leave
// is a mistake: the usage goes to standard error and the program ends with
// status 2, rather than start a whole recorder that ignores what it was
// told. Which options Qt reads is Qt's to say (they differ between its
// versions and platforms), so no list of them is kept here, with one
// exception: the options whose value Qt takes from the next argument
// whether or not there is one. Last on the line, Qt drops them without a
// word (a -platform so dropped leaves Qt to try a display that may not be
// there, and the process aborts), so they are refused before the
// application object is made.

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

// Before the application object: the answer to the first `--help`, `-h`,
// `--version` or `-v` among the arguments, wherever it stands, or else the
// usage when the last argument is one of Qt's options that needs a value;
// nothing otherwise. Qt needs a display to tell which of the other
// arguments are its own, and these answers need none.
std::optional<Ending> Answer(int argc, const char* const* argv);

// After the application object has taken Qt's options out of `argv`: the
// usage for the first argument left, or nothing when none is.
std::optional<Ending> Leftover(int argc, const char* const* argv);

}  // namespace CommandLine
