#include "app/CommandLine.h"

#include "core/ProgramVersion.h"

#include <cstring>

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
           "Qt's offscreen platform. Qt's own options (-platform, -display) are taken.\n";
}

}  // namespace

std::optional<std::string> Answer(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0)
            return usageText();
        if (std::strcmp(argument, "--version") == 0 || std::strcmp(argument, "-v") == 0)
            return versionText();
    }
    return std::nullopt;
}

}  // namespace CommandLine
