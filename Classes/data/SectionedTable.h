#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

/// One data row of a comma-separated table.
struct TableRow
{
    std::string section;             ///< marker of the section the row stands in ("#CONFIG")
    std::vector<std::string> fields; ///< the row cut at ","
    int lineNumber = 0;              ///< 1-based line of the file, for log lines
};

/// One column of a record: what the text is converted to and which member receives it.
/// A pair column holds "a/b"; a scale multiplies the number in double precision before
/// it is stored (80 turns metres into drawing units).
template <class T>
struct TableColumn
{
    enum class Kind
    {
        Text,
        Int,
        Float,
        FloatPair,
        IntPair,
    };

    Kind kind = Kind::Text;
    std::string T::*text = nullptr;
    int T::*integer = nullptr;
    int T::*secondInteger = nullptr;
    float T::*real = nullptr;
    float T::*secondReal = nullptr;
    double scale = 1.0;

    static TableColumn textColumn(std::string T::*member) { return {Kind::Text, member, nullptr, nullptr, nullptr, nullptr, 1.0}; }
    static TableColumn intColumn(int T::*member) { return {Kind::Int, nullptr, member, nullptr, nullptr, nullptr, 1.0}; }
    static TableColumn floatColumn(float T::*member, double scale = 1.0) { return {Kind::Float, nullptr, nullptr, nullptr, member, nullptr, scale}; }
    static TableColumn floatPair(float T::*first, float T::*second, double scale = 1.0) { return {Kind::FloatPair, nullptr, nullptr, nullptr, first, second, scale}; }
    static TableColumn intPair(int T::*first, int T::*second) { return {Kind::IntPair, nullptr, first, second, nullptr, nullptr, 1.0}; }
};

template <class T>
class NamedRecords;

/// Reading of the game's comma-separated tables: sections opened by a marker line whose first
/// field begins with "#", numbers read the C library's way (a bad number reads as 0; one beyond
/// the range of its type is bad too, and logged).
class SectionedTable
{
public:
    /// The data rows of `lines` in file order. A carriage return ending a line is cut first.
    /// A line with an empty first field is skipped; a line whose first field is one of
    /// `markers` opens that section (and, with `headerAfterMarker`, the line after it is a
    /// column header that is never read); rows before the first marker are ignored.
    static std::vector<TableRow> readRows(const std::vector<std::string>& lines,
                                          const std::vector<std::string>& markers, bool headerAfterMarker);

    using RowReader = std::function<void(const TableRow&)>;

    /// `readRows` with the markers of `sections`, each row handed to the reader of its section.
    static void readSections(const std::vector<std::string>& lines, const std::map<std::string, RowReader>& sections,
                             bool headerAfterMarker);

    /// Hands every row of `lines` to `read(section, row, where)`, `section` being the entry of
    /// `sections` whose `name` opened it and `where` "<source> line <n>". A row with fewer
    /// fields than its section's `minFields` is skipped with a log line from `owner`.
    template <class Section, class Read>
    static void readCheckedRows(const std::vector<std::string>& lines, const std::vector<Section>& sections,
                                const std::string& source, const char* owner, Read&& read);

    /// A reader that fills a record from each row and adds it to `table` under its `name`; a
    /// repeated name is dropped with a log line (the first record of a name wins). `table` and
    /// `columns` must outlive the reader.
    template <class T>
    static RowReader intoRecords(NamedRecords<T>& table, const std::vector<TableColumn<T>>& columns,
                                 const std::string& fileName);

    /// Fills `record` from the row, one column each, in order. False (with a log line naming
    /// the file and the line) when the row has fewer fields than columns or a pair column
    /// lacks its "/"; `record` may then be partly written.
    template <class T>
    static bool readRecord(const TableRow& row, const std::vector<TableColumn<T>>& columns, T& record,
                           const std::string& fileName);

    /// atoi's reading (blanks, a sign, digits; what follows is ignored; no digits reads 0),
    /// except that a value beyond int range is a bad number: logged as "<where>: ...", read as 0.
    static int toInt(const std::string& text, const std::string& where);
    /// strtod, scaled in double precision, stored as float. A result that is not finite or
    /// lies beyond float range ("1e39", "inf", "nan") is a bad number: logged, read as 0.
    static float toFloat(const std::string& text, const std::string& where, double scale = 1.0);
    /// strtod truncated toward zero ("2.9" reads 2); a value beyond int range ("1e10") or not
    /// finite is a bad number: logged, read as 0.
    static int toTruncatedInt(const std::string& text, const std::string& where);
    /// Splits "a/b"; false when there is no "/".
    static bool splitPair(const std::string& text, std::string& first, std::string& second);

    /// Logs that `row` was skipped: "<file>: line <n> skipped (<why>)".
    static void logSkippedRow(const std::string& fileName, const TableRow& row, const std::string& why);
};

/// Records by name, remembering the order they were added in. The first record of a name wins.
template <class T>
class NamedRecords
{
public:
    /// False, and nothing changes, when a record of that name is held already.
    bool insert(const std::string& name, const T& record)
    {
        if (!m_records.emplace(name, record).second)
        {
            return false;
        }
        m_order.push_back(name);
        return true;
    }

    /// The record of `name`, or null.
    const T* find(const std::string& name) const
    {
        const auto it = m_records.find(name);
        return it == m_records.end() ? nullptr : &it->second;
    }

    /// The record of `name`; when there is none, the record of `fallbackName` (if given),
    /// else the first record added, else an empty record — each fallback with a log line
    /// that names `what` (the table) and the name asked for.
    T lookup(const std::string& name, const char* what, const char* fallbackName = nullptr) const;

    size_t size() const { return m_records.size(); }
    bool empty() const { return m_records.empty(); }
    /// Names in the order they were added.
    const std::vector<std::string>& names() const { return m_order; }
    void clear()
    {
        m_records.clear();
        m_order.clear();
    }

private:
    std::map<std::string, T> m_records;
    std::vector<std::string> m_order;
};

#include "data/SectionedTable.inl"
