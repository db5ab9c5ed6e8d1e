/*
 * Decides from the arguments alone whether the program ends without starting, and with what text,
 * stream and status. Answer sees the arguments untouched; Leftover relies on Qt having first
 * removed its own from the same array. Nothing is printed here: main() writes the Ending it gets
 * back.
 */
#include "app/CommandLine.h"

#include "core/ProgramVersion.h"

#include <string_view>

namespace CommandLine {

namespace {

std::string versionText()
{
    return std::string("Vemo ") + ProgramVersion::kText + "\n";
}

std::string usageText()
{
    return "Usage: Vemo [options]\n"
           "Records the history of a home-automation host's units and draws it.\n"
           "\n"
           "Options:\n"
           "  -h, --help     Print this help and end.\n"
           "  -v, --version  Print the version and end.\n"
           "\n"
           "Vemo runs with no window open until its Quit command, SIGTERM, SIGINT,\n"
           "SIGHUP or the end of the desktop session. Without a display it runs on\n"
           "Qt's offscreen platform. The options that Qt reads (-platform, -display,\n"
           "-style, -session and the others of its application object and platform)\n"
           "are Qt's.\n";
}

Ending misuse(const std::string& what)
{
    return {"Vemo: " + what + "\n" + usageText(), true, kMisuse};
}

// Qt's options (with one dash or two) that take the next argument as their
// value even when there is none: QGuiApplication's, and those of its xcb
// platform (-display, -geometry, -title, -icon).
bool takesNextArgument(std::string_view argument)
{
    // With one dash dropped, "--display" compares as "-display"; a lone "--" becomes "-" and
    // matches no name.
    if (argument.substr(0, 2) == "--")
        argument.remove_prefix(1);
    // The whole argument must equal a name, so "-platform=xcb" does not match and goes on to Qt.
    for (const std::string_view name :
         {"-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry", "-qwindowtitle",
          "-qwindowicon", "-display", "-geometry", "-title", "-icon"})
        if (argument == name)
            return true;
    return false;
}

}  // namespace

std::optional<Ending> Answer(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h")
            return Ending{usageText(), false, 0};
        if (argument == "--version" || argument == "-v")
            return Ending{versionText(), false, 0};
    }
    // Only the last argument can lack its value: "-display :0" passes, a final "-display" is
    // refused. The count check keeps the program's own name out of the test.
    if (argc >= 2 && takesNextArgument(argv[argc - 1]))
        return misuse("the option \"" + std::string(argv[argc - 1]) + "\" needs a value");
    return std::nullopt;
}

std::optional<Ending> Leftover(int argc, const char* const* argv)
{
    if (argc < 2)
        return std::nullopt;
    const std::string argument = argv[1];
    // An empty argument or a lone "-" counts as unexpected, while "-x" is an unknown option.
    if (argument.size() < 2 || argument[0] != '-')
        return misuse("unexpected argument \"" + argument + "\"");
    return misuse("unknown option \"" + argument + "\"");
}

}  // namespace CommandLine
