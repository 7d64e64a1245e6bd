// savedb: turns the game's enciphered save ("data.db") into a plain SQLite file that ordinary
// tools open, and a plain one back into a save a device reads.
//
//   savedb decipher <save.db> <plain.db> <key option>
//   savedb encipher <plain.db> <save.db> <key option>
//   savedb report <save.db> <key option>

#include "save/DBHandler.h"
#include "save/PageCodec.h"
#include "save/SaveReport.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

namespace
{

void printUsage(std::FILE* out)
{
    std::fprintf(out,
                 "usage:\n"
                 "  savedb decipher <save.db> <plain.db> <key option>\n"
                 "      writes a plain copy of the save; the save itself is only read (a journal left\n"
                 "      by a crash is rolled back in a scratch copy)\n"
                 "  savedb encipher <plain.db> <save.db> <key option>\n"
                 "      writes a save the device with that key reads\n"
                 "  The output file must not exist.\n"
                 "  savedb report <save.db> <key option>\n"
                 "      prints what can be read of a save that does not open, such as one the game\n"
                 "      kept aside as data.db.damaged-<date>-<time>: whether the key fits, what the\n"
                 "      check finds, and each table with the rows that read. Exit status 0 when the\n"
                 "      tables could be listed, 1 when nothing could be read\n"
                 "\n"
                 "key options (one of):\n"
                 "  --device-id <id>        the platform's raw device identifier: on the desktop the\n"
                 "                          text in <writable>/device_id. The game's pass phrase is its\n"
                 "                          MD5 in hexadecimal (what getOpenUDID returns), and the key\n"
                 "                          is the MD5 of that pass phrase.\n"
                 "  --device-id-file <path> the same, read from a file (e.g. <writable>/device_id;\n"
                 "                          blanks around it are ignored)\n"
                 "  --udid <text>           the pass phrase itself (getOpenUDID's 32 hex digits)\n"
                 "  --key <32 hex digits>   the 16-byte page key itself\n");
}

// Drops blanks at both ends and keeps those inside. For " ab\n" the first kept character is at 1
// and the last at 2, so 2 - 1 + 1 = 2 characters remain. Text of blanks alone has no first
// character and gives "" before substr, which would throw on npos.
std::string trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

/// The key named by one key option, or none (with a message).
std::optional<CodecKey> keyFromOption(const std::string& option, const std::string& value)
{
    if (option == "--device-id")
    {
        // The identifier is used exactly as typed, with no trimming, so a blank inside the quotes
        // counts as part of it.
        return DBHandler::keyOfDeviceId(value);
    }
    if (option == "--device-id-file")
    {
        std::ifstream in(value);
        if (!in)
        {
            std::fprintf(stderr, "savedb: cannot read \"%s\"\n", value.c_str());
            return std::nullopt;
        }
        std::ostringstream text;
        text << in.rdbuf();
        // A text file often ends in a line break. Left in, it would become part of the identifier
        // and lead to another key than the one the device uses.
        return DBHandler::keyOfDeviceId(trimmed(text.str()));
    }
    if (option == "--udid")
    {
        // Enters the derivation one step later than the device options: the value is already the
        // pass phrase, so only the step from pass phrase to page key is done here.
        return PageCodec::keyOfPassPhrase(value.data(), value.size());
    }
    if (option == "--key")
    {
        CodecKey key;
        // The key is filled through the reference and handed on only if the text was accepted, so
        // a rejected value never leaves a half-made key in use.
        if (!PageCodec::keyFromHex(value, key))
        {
            std::fprintf(stderr, "savedb: --key takes 32 hexadecimal digits\n");
            return std::nullopt;
        }
        return key;
    }
    std::fprintf(stderr, "savedb: unknown option \"%s\"\n", option.c_str());
    return std::nullopt;
}

} // namespace

// Exit status 2 covers a bad command line and a key that could not be made, including an
// unreadable --device-id-file; 1 means the requested job itself failed.
int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    {
        printUsage(stdout);
        return 0;
    }
    // A missing command becomes "", which matches no command and so prints the usage without an
    // "unknown command" line.
    const std::string command = argc > 1 ? argv[1] : "";
    const bool report = command == "report";
    if (!report && command != "decipher" && command != "encipher")
    {
        if (!command.empty())
        {
            std::fprintf(stderr, "savedb: unknown command \"%s\"\n", command.c_str());
        }
        printUsage(stderr);
        return 2;
    }
    // The count includes the program name: report has one path, so 1 + 1 + 1 + 2 = 5, and the
    // other two commands have a second path, which makes 6. This must stay ahead of the argv
    // accesses below, which rely on it.
    if (argc != (report ? 5 : 6))
    {
        printUsage(stderr);
        return 2;
    }
    // The option and its value are the last two arguments in each form, so counting from the end
    // serves both lengths.
    const std::optional<CodecKey> key = keyFromOption(argv[argc - 2], argv[argc - 1]);
    if (!key)
    {
        return 2;
    }
    std::string error;
    bool done = false;
    if (report)
    {
        done = SaveReport::write(argv[2], *key, std::cout, error);
        // Pushes out whatever the report managed to print before a failure message goes to stderr,
        // so the two appear in that order.
        std::cout.flush();
    }
    else
    {
        // Both directions take the input from argv[2] and the output from argv[3]; only the
        // command decides which of them is the plain file.
        done = command == "decipher" ? PageCodec::exportPlain(argv[2], *key, argv[3], error)
                                     : PageCodec::importPlain(argv[2], *key, argv[3], error);
    }
    if (!done)
    {
        std::fprintf(stderr, "savedb: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
