#pragma once

#include <string_view>

/// Whether the command line asks for the usage ("-h" or "--help" anywhere): every tool then
/// prints its usage on standard output and exits 0, as a newcomer expects.
inline bool asksForHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string_view argument = argv[i];
        if (argument == "-h" || argument == "--help")
        {
            return true;
        }
    }
    return false;
}
