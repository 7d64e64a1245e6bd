#pragma once

#include <filesystem>
#include <string>

/// A private copy of a database (with its journal or WAL) in a fresh temporary directory,
/// removed again at the end of the scope. Tools read a save through one, so that SQLite's
/// rollback of a hot journal never touches the player's file.
class ScratchCopy
{
public:
    ScratchCopy() = default;
    ScratchCopy(const ScratchCopy&) = delete;
    ScratchCopy& operator=(const ScratchCopy&) = delete;
    ~ScratchCopy();

    /// Copies `source` and its "-journal" and "-wal" files, when there are any; false with a
    /// reason in `error`.
    bool make(const std::string& source, std::string& error);

    /// The copy of the database file.
    const std::string& path() const { return m_path; }

private:
    std::filesystem::path m_dir;
    std::string m_path;
};
