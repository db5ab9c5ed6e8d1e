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
           "Qt's offscreen platform. Qt's own options (-platform, -display, -style,\n"
           "-session and the others Qt reads) are taken.\n";
}

// The options that Qt's application object, its X11 platform and its
// widgets read from the command line, without the dash. Qt reads each with
// one dash or two; only -style and -stylesheet also take their value after
// "=" in the same argument. Anything else Qt leaves alone.
constexpr std::string_view kQtValueOptions[] = {
    // Every platform.
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowtitle", "qwindowicon",
    "session", "style", "stylesheet",
    // The X11 platform.
    "display", "name", "visual", "geometry", "title", "icon"};
constexpr std::string_view kQtValueInSameArgument[] = {"style", "stylesheet"};
constexpr std::string_view kQtFlags[] = {"reverse", "testability", "widgetcount", "nograb", "dograb"};

template <std::size_t N>
bool among(const std::string_view (&names)[N], std::string_view name)
{
    for (const std::string_view known : names)
        if (known == name)
            return true;
    return false;
}

Ending misuse(const std::string& what)
{
    return {"Vemo: " + what + "\n" + usageText(), true, kMisuse};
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
        if (argument.size() < 2 || argument[0] != '-')
            return misuse("unexpected argument \"" + std::string(argument) + "\"");
        std::string_view name = argument.substr(argument[1] == '-' ? 2 : 1);
        if (among(kQtFlags, name))
            continue;
        if (among(kQtValueOptions, name)) {
            if (i + 1 >= argc)
                return misuse("the option \"" + std::string(argument) + "\" needs a value");
            ++i;
            continue;
        }
        const std::size_t equals = name.find('=');
        if (equals != std::string_view::npos && among(kQtValueInSameArgument, name.substr(0, equals)))
            continue;
        return misuse("unknown option \"" + std::string(argument) + "\"");
    }
    return std::nullopt;
}

}  // namespace CommandLine
