/*
 * Copies a database and its companion files into a new directory under the system's temporary
 * path, which the destructor deletes with everything in it.
 */
#include "save/ScratchCopy.h"

#include <cstdlib>

namespace fs = std::filesystem;

ScratchCopy::~ScratchCopy()
{
    std::error_code ignored;
    if (!m_dir.empty())
    {
        fs::remove_all(m_dir, ignored);
    }
}

bool ScratchCopy::make(const std::string& source, std::string& error)
{
    std::error_code ec;
    if (!fs::is_regular_file(source, ec))
    {
        error = "no database file at " + source;
        return false;
    }
    std::string pattern = (fs::temp_directory_path(ec) / "savedb-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
    {
        error = "cannot make a scratch directory";
        return false;
    }
    // Set before the copying, so that the destructor also clears away a copy that failed half way.
    m_dir = pattern;
    m_path = (m_dir / "copy.db").string();
    // SQLite finds a journal or WAL by the database's name, so the copies keep these suffixes.
    for (const char* suffix : {"", "-journal", "-wal"})
    {
        const std::string from = source + suffix;
        if (fs::exists(from, ec) && !fs::copy_file(from, m_path + suffix, ec))
        {
            error = "cannot copy " + from + ": " + ec.message();
            return false;
        }
    }
    return true;
}
