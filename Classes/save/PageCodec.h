#pragma once

#include <sqlite3.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

/// The 16-byte key of the page cipher.
using CodecKey = std::array<uint8_t, 16>;

/// Keeps a database file unreadable to ordinary tools: every page of the file and of its
/// rollback journal is stored enciphered whole with XXTEA under a 16-byte key, the MD5 of a
/// pass phrase. Pages in memory stay plain.
///
/// It is an SQLite VFS ("pagecodec") layered over the default one. Open the connection on
/// it (`PageCodec::open`), then hand the key with `sqlite3_key` before the first statement.
/// A connection without a key reads and writes plain files, like the default VFS.
///
/// What the layer relies on and enforces:
/// - The page size is fixed at `kPageSize`; `sqlite3_key` sets it for a new file.
/// - Only rollback journals exist: the files offer no shared memory, so WAL cannot be
///   chosen, and no memory mapping, so every page passes through the cipher.
/// - On a keyed connection temporary files and statement journals are kept in memory, so
///   no page reaches the disk plain, and no database file can be attached (ATTACH and
///   VACUUM INTO fail with SQLITE_AUTH): the codec keys the main file only. The refusal is
///   the connection's authorizer; one set after the key replaces it.
class PageCodec
{
public:
    static constexpr const char* kVfsName = "pagecodec";
    static constexpr int kPageSize = 4096;

    /// Registers the VFS with SQLite once (later calls do nothing). False when SQLite has no
    /// default VFS to build on.
    static bool registerVfs();

    /// sqlite3_open_v2 on the codec VFS. `flags` as for sqlite3_open_v2. Like it, the
    /// connection is handed out even on failure, to be closed by the caller.
    static int open(const std::string& path, sqlite3** db,
                    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);

    /// The key of a pass phrase: the MD5 digest of its `length` bytes.
    static CodecKey keyOfPassPhrase(const void* passPhrase, size_t length);
    /// A key written as 32 hexadecimal digits (either case); false when the text is not one.
    static bool keyFromHex(const std::string& hex, CodecKey& key);

    enum class FileState
    {
        Missing,    ///< no file, or an empty one: a new database
        Readable,   ///< the key opens it
        Unreadable, ///< another key, not a database, or damaged
    };
    /// Whether `key` (null: none) opens the database at `path`, judged from its first page
    /// without SQLite touching the files (SQLite would roll a hot journal back, which under a
    /// wrong key ruins the file). When that page is torn by a crash, the copy of it in the
    /// hot journal decides.
    static FileState probeFile(const std::string& path, const CodecKey* key);

    /// Hands the main database of `db` the key (null: no key, plain pages). SQLITE_OK, or
    /// SQLITE_MISUSE when the connection is not open on the codec VFS.
    static int setKey(sqlite3* db, const CodecKey* key);
    /// Re-enciphers every page of the main database under `key` (null: plain) in one
    /// transaction; the old key stays in force when it fails. Not inside a transaction.
    static int changeKey(sqlite3* db, const CodecKey* key);

    /// XXTEA (Corrected Block TEA) over `n` 32-bit words: n > 1 enciphers, n < -1
    /// deciphers, anything else leaves the words as they are.
    static void xxtea(uint32_t* words, int n, const uint32_t key[4]);
    /// A whole page (a multiple of 4 bytes) taken as little-endian words, key words read
    /// little-endian from the 16 key bytes.
    static void encipherPage(uint8_t* page, size_t size, const CodecKey& key);
    static void decipherPage(uint8_t* page, size_t size, const CodecKey& key);

    /// Writes a plain copy of the enciphered database `source` (with its hot journal, if
    /// any, rolled back in a scratch copy: the source is never touched) to `target`, which
    /// must not exist. False with a reason in `error`.
    static bool exportPlain(const std::string& source, const CodecKey& key, const std::string& target,
                            std::string& error);
    /// Writes an enciphered copy of the plain database `source` to `target`, which must not
    /// exist; a source with another page size is converted in a scratch copy first.
    static bool importPlain(const std::string& source, const CodecKey& key, const std::string& target,
                            std::string& error);
};

/// Attaches the page cipher to the main database of `db`, keyed by MD5(pass phrase). A null
/// or empty pass phrase gives no key: the database is plain. SQLITE_OK on success; call it
/// right after opening through `PageCodec::open`, before any statement.
int sqlite3_key(sqlite3* db, const void* passPhrase, int length);
/// Changes the key of an open database and re-enciphers the whole file; an empty pass phrase
/// makes it plain.
int sqlite3_rekey(sqlite3* db, const void* passPhrase, int length);
