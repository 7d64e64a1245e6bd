/*
 * Cuts table lines into rows that carry their section and line number, and turns the text of
 * single fields into numbers. Rows go from readRows() to the reader that readSections() holds for
 * their section; the converters stand apart and take one text each. No state is kept between
 * calls, and a number out of range shows only as 0 and a log line.
 */
#include "data/SectionedTable.h"

#include "data/GameUtil.h"

#include "base/Log.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

std::vector<TableRow> SectionedTable::readRows(const std::vector<std::string>& lines,
                                               const std::vector<std::string>& markers, bool headerAfterMarker)
{
    std::vector<TableRow> rows;
    std::string section;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        std::string line = lines[i];
        // Files edited on another system end their lines with CR LF; a name in the last
        // column must not keep the CR.
        if (!line.empty() && line.back() == '\r')
        {
            line.pop_back();
        }
        std::vector<std::string> fields = GameUtil::split(line, ',');
        if (fields.empty() || fields.front().empty())
        {
            continue;
        }
        // Only the names in markers open a section: an unlisted name, even one beginning with "#",
        // makes an ordinary row of the section before it.
        if (std::find(markers.begin(), markers.end(), fields.front()) != markers.end())
        {
            section = fields.front();
            if (headerAfterMarker)
            {
                // Skips the next raw line, even a blank one. The index still counts it, so later
                // line numbers stay those of the file.
                ++i;
            }
            continue;
        }
        if (section.empty())
        {
            continue;
        }
        rows.push_back(TableRow{section, std::move(fields), static_cast<int>(i) + 1});
    }
    return rows;
}

void SectionedTable::readSections(const std::vector<std::string>& lines,
                                  const std::map<std::string, RowReader>& sections, bool headerAfterMarker)
{
    std::vector<std::string> markers;
    for (const auto& section : sections)
    {
        markers.push_back(section.first);
    }
    for (const TableRow& row : readRows(lines, markers, headerAfterMarker))
    {
        // at() finds a reader for each row, since the markers are this map's own keys.
        sections.at(row.section)(row);
    }
}

int SectionedTable::toInt(const std::string& text, const std::string& where)
{
    // strtoll sets errno on overflow but does not clear it on success; a stale ERANGE would
    // condemn a good number.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
    {
        eng::log("%s: \"%s\" is not a number an int holds; read as 0", where.c_str(), text.c_str());
        return 0;
    }
    return static_cast<int>(value);
}

float SectionedTable::toFloat(const std::string& text, const std::string& where, double scale)
{
    const double value = std::strtod(text.c_str(), nullptr) * scale;
    // Tested before the cast, because converting a double beyond float range is undefined.
    if (!std::isfinite(value) || std::fabs(value) > FLT_MAX)
    {
        eng::log("%s: \"%s\" is not a number a float holds; read as 0", where.c_str(), text.c_str());
        return 0.0f;
    }
    return static_cast<float>(value);
}

int SectionedTable::toTruncatedInt(const std::string& text, const std::string& where)
{
    // Truncated before the range test, so "2147483647.9" becomes 2147483647 and passes.
    const double value = std::trunc(std::strtod(text.c_str(), nullptr));
    // Written so that NaN fails it too.
    if (!(value >= double(INT_MIN) && value <= double(INT_MAX)))
    {
        eng::log("%s: \"%s\" is not a number an int holds; read as 0", where.c_str(), text.c_str());
        return 0;
    }
    return static_cast<int>(value);
}

bool SectionedTable::splitPair(const std::string& text, std::string& first, std::string& second)
{
    // Cuts at the first "/": "a/b/c" gives "a" and "b/c". Without one the outputs keep their old
    // values.
    const size_t slash = text.find('/');
    if (slash == std::string::npos)
    {
        return false;
    }
    first = text.substr(0, slash);
    second = text.substr(slash + 1);
    return true;
}

void SectionedTable::logSkippedRow(const std::string& fileName, const TableRow& row, const std::string& why)
{
    eng::log("%s: line %d skipped (%s %s: %s)", fileName.c_str(), row.lineNumber, row.section.c_str(),
             row.fields.empty() ? "" : row.fields.front().c_str(), why.c_str());
}
