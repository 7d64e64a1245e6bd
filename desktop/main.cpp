/*
 * Turns the command line into options, prepares the log file and the platform, then runs
 * DesktopHost, whose result becomes the exit code.
 */
#include "DesktopHost.h"
#include "DesktopPlatform.h"
#include "Options.h"
#include "base/Log.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const std::optional<Options> options = parseOptions(args, error);
    // Bad options print to stderr and exit with 2, while help that was asked for goes to stdout
    // and exits with 0.
    if (!options)
    {
        std::fprintf(stderr, "%s\n\n%s", error.c_str(), optionsHelp(argv[0]).c_str());
        return 2;
    }
    if (options->help)
    {
        std::fputs(optionsHelp(argv[0]).c_str(), stdout);
        return 0;
    }
    if (!options->logFile.empty() && !eng::setLogFile(options->logFile))
    {
        std::fprintf(stderr, "cannot write the log file %s\n", options->logFile.c_str());
        return 2;
    }
    DesktopPlatform::setUp(*options, argv[0]);
    DesktopHost host(*options);
    return host.run();
}
