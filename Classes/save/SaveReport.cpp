/*
 * Lists what a save still yields as plain text, working on a ScratchCopy that lives as long as the
 * call. The write function probes the first page, opens the copy through PageCodec, sets the key
 * and reads the table names; without that list it gives up with a reason. After that, damage only
 * shortens the output: the check and the tables print what they got and add SQLite's message.
 * Query finalizes its statement at the end of a scope, which has to come before the connection is
 * closed.
 */
#include "save/SaveReport.h"

#include "save/ScratchCopy.h"

#include <sqlite3.h>

#include <vector>

namespace
{

/// A statement that is finalized at the end of the scope.
class Query
{
public:
    Query(sqlite3* db, const std::string& sql)
    {
        // A failed preparation leaves the pointer null, which sqlite3_finalize accepts, and its
        // code in m_rc is what step then returns.
        m_rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &m_statement, nullptr);
    }
    ~Query() { sqlite3_finalize(m_statement); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    /// SQLITE_ROW, SQLITE_DONE or the error (of the preparation, if that failed).
    int step() { return m_rc == SQLITE_OK || m_rc == SQLITE_ROW ? (m_rc = sqlite3_step(m_statement)) : m_rc; }
    sqlite3_stmt* get() const { return m_statement; }

private:
    sqlite3_stmt* m_statement = nullptr;
    // The last result; once it is SQLITE_DONE or an error, step repeats it, as another
    // sqlite3_step could start the statement over.
    int m_rc = SQLITE_OK;
};

// Two digits a byte, high half first: the bytes 10 and 255 give x'0aff'. Size 0 gives x'' without
// touching the pointer, which SQLite leaves null for an empty blob.
std::string hex(const void* data, int size)
{
    static const char kDigits[] = "0123456789abcdef";
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string text = "x'";
    for (int i = 0; i < size; ++i)
    {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text + "'";
}

/// A row as its values with "|" between them: NULL, numbers and texts as SQLite gives them,
/// blobs in SQL's x'…' form.
std::string rowText(sqlite3_stmt* statement)
{
    std::string row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i)
    {
        row += i ? "|" : "";
        // The type is asked before the value is fetched, because sqlite3_column_text may convert
        // the column and leave its type undefined.
        switch (sqlite3_column_type(statement, i))
        {
        case SQLITE_NULL:
            row += "NULL";
            break;
        case SQLITE_BLOB:
            row += hex(sqlite3_column_blob(statement, i), sqlite3_column_bytes(statement, i));
            break;
        default:
            row += reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            break;
        }
    }
    return row;
}

// Doubles the quotes inside a name, so that a"b becomes "a""b" and remains one identifier.
std::string quoted(const std::string& name)
{
    std::string text = "\"";
    for (const char c : name)
    {
        text += c == '"' ? "\"\"" : std::string(1, c);
    }
    return text + "\"";
}

void writeCheck(sqlite3* db, std::ostream& out)
{
    Query check(db, "PRAGMA quick_check(" + std::to_string(SaveReport::kCheckLines) + ")");
    std::vector<std::string> lines;
    int rc;
    while ((rc = check.step()) == SQLITE_ROW)
    {
        lines.push_back(reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0)));
    }
    // The single row ok counts as a pass only if the check also ran to its end.
    if (rc == SQLITE_DONE && lines.size() == 1 && lines[0] == "ok")
    {
        out << "check: ok\n";
        return;
    }
    out << "check: problems found"
        << (lines.size() >= size_t(SaveReport::kCheckLines) ? " (the first ones)" : "") << ":\n";
    for (const std::string& line : lines)
    {
        out << "  " << line << "\n";
    }
    if (rc != SQLITE_DONE)
    {
        out << "  the check stopped: " << sqlite3_errmsg(db) << "\n";
    }
}

/// One table's rows up to the first that cannot be read.
void writeTable(sqlite3* db, const std::string& table, std::ostream& out)
{
    Query rows(db, "SELECT * FROM " + quoted(table));
    // Rows are held back because their number is printed ahead of them.
    std::vector<std::string> read;
    int rc;
    while ((rc = rows.step()) == SQLITE_ROW)
    {
        read.push_back(rowText(rows.get()));
    }
    out << "table " << table << ": " << read.size() << (read.size() == 1 ? " row" : " rows");
    if (rc != SQLITE_DONE)
    {
        out << " read, then: " << sqlite3_errmsg(db);
    }
    out << "\n";
    for (const std::string& row : read)
    {
        out << "  " << row << "\n";
    }
}

} // namespace

bool SaveReport::write(const std::string& source, const CodecKey& key, std::ostream& out, std::string& error)
{
    ScratchCopy copy;
    if (!copy.make(source, error))
    {
        return false;
    }
    out << source << "\n";
    const PageCodec::FileState state = PageCodec::probeFile(copy.path(), &key);
    out << "first page: "
        << (state == PageCodec::FileState::Readable
                ? "deciphers under this key"
                : "does not decipher under this key (another key, or damaged)")
        << "\n";
    sqlite3* db = nullptr;
    // Read-write, so that a hot journal is rolled back (in the copy).
    int rc = PageCodec::open(copy.path(), &db, SQLITE_OPEN_READWRITE);
    if (rc == SQLITE_OK)
    {
        rc = PageCodec::setKey(db, &key);
    }
    std::vector<std::string> tables;
    if (rc == SQLITE_OK)
    {
        Query list(db, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY rowid");
        while ((rc = list.step()) == SQLITE_ROW)
        {
            tables.push_back(reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 0)));
        }
    }
    // A failed open or key skips the listing and lands here with its own code, and so does a list
    // that broke off part way.
    if (rc != SQLITE_DONE)
    {
        // Built before the close, since the message belongs to the connection.
        error =
            source + ": the list of tables cannot be read: " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return false;
    }
    writeCheck(db, out);
    for (const std::string& table : tables)
    {
        writeTable(db, table, out);
    }
    sqlite3_close(db);
    return true;
}
