#pragma once

#include "save/PageCodec.h"

#include <ostream>
#include <string>

/// What can still be read of a save that does not open, such as one the game kept aside as
/// "data.db.damaged-…": whether its first page deciphers under the key, what SQLite's quick
/// check finds, and every table with the rows that read before the first bad page. The save
/// is read through a scratch copy (a hot journal beside it is rolled back there), never
/// changed.
class SaveReport
{
public:
    /// The most lines of the quick check that are shown.
    static constexpr int kCheckLines = 10;

    /// Writes the report on `source` to `out`. True when its tables could be listed (some
    /// rows may still be lost); false with a reason in `error` when nothing could be read.
    static bool write(const std::string& source, const CodecKey& key, std::ostream& out, std::string& error);
};
