// packdata: enciphers the game's plain data sources into the files the game reads
// ("decode/<base>.tea" under the data key of this build) and deciphers them for inspection.
//
//   packdata encipher <output-root> <source>...
//   packdata decipher <file.tea> [<output>]

#include "data/GameUtil.h"
#include "platform/FileUtils.h"
#include "ToolHelp.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{

void printUsage(std::FILE* out)
{
    std::fprintf(out,
                 "usage:\n"
                 "  packdata encipher <output-root> <source>...\n"
                 "      writes <output-root>/decode/<base>.tea for each source; the base name is the\n"
                 "      source's file name without its last extension, so base names must differ\n"
                 "  packdata decipher <file.tea> [<output>]\n"
                 "      writes the deciphered bytes to <output>, or to standard output\n");
}

// An empty file yields an empty vector, not nullopt, so callers have to test the optional and not
// the size. Binary mode keeps each byte as it is on disk; enciphered data can hold any value,
// line-end bytes included.
std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "packdata: cannot open \"%s\"\n", path.c_str());
        return std::nullopt;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
    {
        std::fprintf(stderr, "packdata: cannot read \"%s\"\n", path.c_str());
        return std::nullopt;
    }
    return bytes;
}

/// Two sources with one base name would land in the same file, and a source without one in
/// none; names them all.
bool checkBaseNames(const std::vector<std::string>& sources)
{
    // Keyed by the file each source would be written to. "a/cars.json" and "b/cars.txt" both have
    // the base name "cars", so they meet under one key and are reported together, in key order.
    std::map<std::string, std::vector<std::string>> byResource;
    bool sound = true;
    for (const std::string& source : sources)
    {
        const std::string resource = GameUtil::encryptedResourceName(source);
        // The source is noted and skipped rather than ending the check, so one run reports each
        // bad name and the user can mend them together.
        if (resource.empty())
        {
            std::fprintf(stderr, "packdata: \"%s\" has no base name to be stored under\n", source.c_str());
            sound = false;
            continue;
        }
        byResource[resource].push_back(source);
    }
    for (const auto& [resource, users] : byResource)
    {
        if (users.size() < 2)
        {
            continue;
        }
        sound = false;
        std::fprintf(stderr, "packdata: these sources share the base name \"%s\" and would all be written to \"%s\":\n",
                     GameUtil::dataBaseName(users.front()).c_str(), resource.c_str());
        for (const std::string& user : users)
        {
            std::fprintf(stderr, "  %s\n", user.c_str());
        }
    }
    if (!sound)
    {
        std::fprintf(stderr, "packdata: give every source a base name of its own; nothing was written\n");
    }
    return sound;
}

// The name check covers the whole list before the first write, so a clash leaves the output root
// untouched. After that the sources are handled one by one: if the third fails, the first two stay
// written and the result is 1.
int encipher(const std::string& outputRoot, const std::vector<std::string>& sources)
{
    if (!checkBaseNames(sources))
    {
        return 1;
    }
    for (const std::string& source : sources)
    {
        std::optional<std::vector<uint8_t>> bytes = readWholeFile(source);
        if (!bytes)
        {
            return 1;
        }
        // Works in place and keeps the size. decipher() makes the same call, so applying it twice
        // must give back the original bytes; a one-way change here would break the inspection
        // command.
        GameUtil::cipherData(bytes->data(), bytes->size());
        const std::string target = outputRoot + "/" + GameUtil::encryptedResourceName(source);
        if (!eng::FileUtils::writeFileAtomically(target, bytes->data(), bytes->size()))
        {
            std::fprintf(stderr, "packdata: cannot write \"%s\"\n", target.c_str());
            return 1;
        }
    }
    return 0;
}

// An empty output name stands for standard output. The messages go to stderr, so they don't mix
// with the deciphered bytes.
int decipher(const std::string& source, const std::string& output)
{
    std::optional<std::vector<uint8_t>> bytes = readWholeFile(source);
    if (!bytes)
    {
        return 1;
    }
    GameUtil::cipherData(bytes->data(), bytes->size());
    if (output.empty())
    {
        const size_t written = std::fwrite(bytes->data(), 1, bytes->size(), stdout);
        // fwrite may only have filled a buffer, so a full disk or a closed pipe can show up as
        // late as the flush. Both must succeed for status 0; an empty file passes, as 0 of 0 bytes
        // were written.
        return written == bytes->size() && std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (!eng::FileUtils::writeFileAtomically(output, bytes->data(), bytes->size()))
    {
        std::fprintf(stderr, "packdata: cannot write \"%s\"\n", output.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (asksForHelp(argc, argv))
    {
        printUsage(stdout);
        return 0;
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Two arguments are enough: "encipher out" with no sources writes nothing and returns 0.
    if (args.size() >= 2 && args[0] == "encipher")
    {
        return encipher(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
    }
    if ((args.size() == 2 || args.size() == 3) && args[0] == "decipher")
    {
        return decipher(args[1], args.size() == 3 ? args[2] : std::string());
    }
    // Status 2 means the command line was not understood; 1 is kept for work that was started and
    // failed.
    printUsage(stderr);
    return 2;
}
