#include "save/PageCodec.h"

#include "base/Log.h"
#include "data/Md5.h"
#include "save/ScratchCopy.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace fs = std::filesystem;

namespace
{

constexpr int kPageSize = PageCodec::kPageSize;
constexpr int kPageWords = kPageSize / 4;
/// Smaller than the page, so that journal headers are written in pieces that are never
/// mistaken for a page.
constexpr int kSectorSize = 512;
constexpr int kNoAtomicWrites = SQLITE_IOCAP_ATOMIC | SQLITE_IOCAP_ATOMIC512 | SQLITE_IOCAP_ATOMIC1K |
                                SQLITE_IOCAP_ATOMIC2K | SQLITE_IOCAP_ATOMIC4K | SQLITE_IOCAP_ATOMIC8K |
                                SQLITE_IOCAP_ATOMIC16K | SQLITE_IOCAP_ATOMIC32K | SQLITE_IOCAP_ATOMIC64K |
                                SQLITE_IOCAP_BATCH_ATOMIC;

// ---- cipher ----

constexpr uint32_t kDelta = 0x9E3779B9u;

inline uint32_t mix(uint32_t y, uint32_t z, uint32_t sum, unsigned p, unsigned e, const uint32_t key[4])
{
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
}

uint32_t loadLE(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

uint32_t loadBE(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

[[maybe_unused]] void storeLE(uint8_t* bytes, uint32_t word) // big-endian hosts only
{
    bytes[0] = uint8_t(word);
    bytes[1] = uint8_t(word >> 8);
    bytes[2] = uint8_t(word >> 16);
    bytes[3] = uint8_t(word >> 24);
}

void keyWords(const CodecKey& key, uint32_t words[4])
{
    for (int i = 0; i < 4; ++i)
    {
        words[i] = loadLE(key.data() + 4 * i);
    }
}

/// Runs the cipher over a byte block taken as little-endian words.
void cipherBlock(uint8_t* bytes, size_t size, const CodecKey& key, bool encipher)
{
    const size_t count = size / 4;
    uint32_t k[4];
    keyWords(key, k);
    uint32_t local[kPageWords];
    std::vector<uint32_t> large;
    uint32_t* words = local;
    if (count > size_t(kPageWords))
    {
        large.resize(count);
        words = large.data();
    }
    if constexpr (std::endian::native == std::endian::little)
    {
        std::memcpy(words, bytes, count * 4);
    }
    else
    {
        for (size_t i = 0; i < count; ++i)
        {
            words[i] = loadLE(bytes + 4 * i);
        }
    }
    const int n = static_cast<int>(count);
    PageCodec::xxtea(words, encipher ? n : -n, k);
    if constexpr (std::endian::native == std::endian::little)
    {
        std::memcpy(bytes, words, count * 4);
    }
    else
    {
        for (size_t i = 0; i < count; ++i)
        {
            storeLE(bytes + 4 * i, words[i]);
        }
    }
}

// ---- the VFS ----

/// Pages whose plain and enciphered forms are both known. XXTEA over a page costs about as
/// much as the rest of a small write, and most pages pass the cipher again unchanged (page 1
/// is re-read at each transaction; a page goes to the journal as it was last written), so
/// a page whose bytes match an entry takes the entry's other form instead.
class PageCache
{
public:
    struct Entry
    {
        std::array<uint8_t, kPageSize> plain;
        std::array<uint8_t, kPageSize> enciphered;
    };

    /// The entry of a page (0-based), or null.
    Entry* find(sqlite3_int64 page)
    {
        const auto found = m_entries.find(page);
        return found == m_entries.end() ? nullptr : found->second.get();
    }
    /// The entry of a page, made when missing.
    Entry& slot(sqlite3_int64 page)
    {
        std::unique_ptr<Entry>& entry = m_entries[page];
        if (!entry)
        {
            if (m_entries.size() > kCapacity)
            {
                // Simplest bound: start over. A save has a few dozen pages.
                m_entries.clear();
                return slot(page);
            }
            entry = std::make_unique<Entry>();
        }
        return *entry;
    }
    void clear() { m_entries.clear(); }

private:
    static constexpr size_t kCapacity = 64;
    std::unordered_map<sqlite3_int64, std::unique_ptr<Entry>> m_entries;
};

/// The keys of one open main database file, shared with its journal.
struct CodecKeys
{
    std::optional<CodecKey> readKey;  ///< the key the pages on disk are under
    std::optional<CodecKey> writeKey; ///< the key pages are written under
    /// While the two keys differ (a key change in progress): the pages already written under
    /// the write key.
    std::unordered_set<sqlite3_int64> rewritten;
    /// Pairs under the one key in force; not used while the key changes.
    PageCache cache;

    bool changing() const { return readKey != writeKey; }
    bool active() const { return readKey || writeKey; }
    const std::optional<CodecKey>& keyForPage(sqlite3_int64 page) const
    {
        return changing() && rewritten.count(page) ? writeKey : readKey;
    }
};

enum class FileKind
{
    MainDb,
    MainJournal,
    Other,
};

/// What SQLite holds for a file opened through the codec: our part, then the default VFS's
/// file object in the same allocation.
struct CodecFile
{
    sqlite3_file base; ///< first, so SQLite's pointer is ours
    sqlite3_file* real;
    FileKind kind;
    const char* name;                 ///< the name a main file was opened with (its journal finds it by it)
    std::shared_ptr<CodecKeys>* keys; ///< main file and journal; null otherwise
    uint8_t* scratch;                 ///< one page
    uint32_t journalPage;             ///< journal: number of the record being written
    sqlite3_int64 journalBodyOffset;  ///< journal: where that record's page body goes
};
static_assert(std::is_standard_layout_v<CodecFile>);

constexpr int kCodecFileSize = (sizeof(CodecFile) + 7) & ~7;

sqlite3_vfs* s_root = nullptr;
sqlite3_vfs s_vfs;
sqlite3_io_methods s_methods;
std::mutex s_mainsMutex;
std::vector<CodecFile*> s_mains;

CodecFile* codec(sqlite3_file* file)
{
    return reinterpret_cast<CodecFile*>(file);
}

sqlite3_file* real(sqlite3_file* file)
{
    return codec(file)->real;
}

CodecKeys* keysOf(CodecFile* file)
{
    return file->keys ? file->keys->get() : nullptr;
}

/// Deciphers a page read from the main file, through the cache.
void decipherCached(CodecKeys& keys, sqlite3_int64 page, uint8_t* bytes, const CodecKey& key)
{
    if (keys.changing())
    {
        PageCodec::decipherPage(bytes, kPageSize, key);
        return;
    }
    if (PageCache::Entry* entry = keys.cache.find(page))
    {
        if (std::memcmp(entry->enciphered.data(), bytes, kPageSize) == 0)
        {
            std::memcpy(bytes, entry->plain.data(), kPageSize);
            return;
        }
    }
    PageCache::Entry& entry = keys.cache.slot(page);
    std::memcpy(entry.enciphered.data(), bytes, kPageSize);
    PageCodec::decipherPage(bytes, kPageSize, key);
    std::memcpy(entry.plain.data(), bytes, kPageSize);
}

/// Enciphers a page about to be written to the main file, remembering both forms.
void encipherCached(CodecKeys& keys, sqlite3_int64 page, uint8_t* bytes, const CodecKey& key)
{
    if (keys.changing())
    {
        PageCodec::encipherPage(bytes, kPageSize, key);
        return;
    }
    PageCache::Entry& entry = keys.cache.slot(page);
    std::memcpy(entry.plain.data(), bytes, kPageSize);
    PageCodec::encipherPage(bytes, kPageSize, key);
    std::memcpy(entry.enciphered.data(), bytes, kPageSize);
}

/// Reads the pages under [offset, offset + amount) whole, deciphers them and copies out the
/// part asked for. A page not wholly on disk reads as zeros, with a short-read result.
int readMain(CodecFile* file, uint8_t* out, int amount, sqlite3_int64 offset)
{
    CodecKeys& keys = **file->keys;
    int result = SQLITE_OK;
    while (amount > 0)
    {
        const sqlite3_int64 page = offset / kPageSize;
        const int inPage = static_cast<int>(offset % kPageSize);
        const int count = std::min(amount, kPageSize - inPage);
        const bool whole = inPage == 0 && count == kPageSize;
        uint8_t* target = whole ? out : file->scratch;
        const int rc = file->real->pMethods->xRead(file->real, target, kPageSize, page * kPageSize);
        if (rc == SQLITE_IOERR_SHORT_READ)
        {
            std::memset(target, 0, kPageSize);
            result = SQLITE_IOERR_SHORT_READ;
        }
        else if (rc != SQLITE_OK)
        {
            return rc;
        }
        else if (const std::optional<CodecKey>& key = keys.keyForPage(page))
        {
            decipherCached(keys, page, target, *key);
        }
        if (!whole)
        {
            std::memcpy(out, file->scratch + inPage, size_t(count));
        }
        out += count;
        offset += count;
        amount -= count;
    }
    return result;
}

/// Writes whole pages under the write key; a write of part of a page rewrites that page.
int writeMain(CodecFile* file, const uint8_t* in, int amount, sqlite3_int64 offset)
{
    CodecKeys& keys = **file->keys;
    while (amount > 0)
    {
        const sqlite3_int64 page = offset / kPageSize;
        const int inPage = static_cast<int>(offset % kPageSize);
        const int count = std::min(amount, kPageSize - inPage);
        if (inPage != 0 || count != kPageSize)
        {
            const int rc = readMain(file, file->scratch, kPageSize, page * kPageSize);
            if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
            {
                return rc;
            }
        }
        std::memcpy(file->scratch + inPage, in, size_t(count));
        if (keys.writeKey)
        {
            encipherCached(keys, page, file->scratch, *keys.writeKey);
        }
        const int rc = file->real->pMethods->xWrite(file->real, file->scratch, kPageSize, page * kPageSize);
        if (rc != SQLITE_OK)
        {
            return rc;
        }
        if (keys.changing())
        {
            keys.rewritten.insert(page);
        }
        in += count;
        offset += count;
        amount -= count;
    }
    return SQLITE_OK;
}

int codecClose(sqlite3_file* file)
{
    CodecFile* f = codec(file);
    const int rc = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
    if (f->kind == FileKind::MainDb)
    {
        std::lock_guard<std::mutex> lock(s_mainsMutex);
        s_mains.erase(std::remove(s_mains.begin(), s_mains.end(), f), s_mains.end());
    }
    delete f->keys;
    delete[] f->scratch;
    f->keys = nullptr;
    f->scratch = nullptr;
    return rc;
}

int codecRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    CodecFile* f = codec(file);
    const CodecKeys* keys = keysOf(f);
    if (!keys || !keys->active())
    {
        return f->real->pMethods->xRead(f->real, buffer, amount, offset);
    }
    if (f->kind == FileKind::MainDb)
    {
        return readMain(f, static_cast<uint8_t*>(buffer), amount, offset);
    }
    // Journal: page bodies are read with one call of exactly the page size.
    const int rc = f->real->pMethods->xRead(f->real, buffer, amount, offset);
    if (rc == SQLITE_OK && amount == kPageSize && keys->readKey)
    {
        PageCodec::decipherPage(static_cast<uint8_t*>(buffer), kPageSize, *keys->readKey);
    }
    return rc;
}

int codecWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    CodecFile* f = codec(file);
    const CodecKeys* keys = keysOf(f);
    if (!keys || !keys->active())
    {
        return f->real->pMethods->xWrite(f->real, buffer, amount, offset);
    }
    if (f->kind == FileKind::MainDb)
    {
        return writeMain(f, static_cast<const uint8_t*>(buffer), amount, offset);
    }
    // A journal record is the page number (4 bytes), the page, then a checksum; it keeps the
    // page as it was before the transaction, under the read key. That is mostly the page as
    // the main file last read or wrote it, whose enciphered form the cache holds.
    if (amount == 4)
    {
        f->journalPage = loadBE(static_cast<const uint8_t*>(buffer));
        f->journalBodyOffset = offset + 4;
    }
    if (amount == kPageSize && keys->readKey)
    {
        CodecKeys& shared = **f->keys;
        PageCache::Entry* entry = !shared.changing() && offset == f->journalBodyOffset && f->journalPage > 0
                                      ? shared.cache.find(sqlite3_int64(f->journalPage) - 1)
                                      : nullptr;
        if (entry && std::memcmp(entry->plain.data(), buffer, kPageSize) == 0)
        {
            return f->real->pMethods->xWrite(f->real, entry->enciphered.data(), kPageSize, offset);
        }
        std::memcpy(f->scratch, buffer, kPageSize);
        PageCodec::encipherPage(f->scratch, kPageSize, *keys->readKey);
        return f->real->pMethods->xWrite(f->real, f->scratch, kPageSize, offset);
    }
    return f->real->pMethods->xWrite(f->real, buffer, amount, offset);
}

int codecTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    return real(file)->pMethods->xTruncate(real(file), size);
}

int codecSync(sqlite3_file* file, int flags)
{
    return real(file)->pMethods->xSync(real(file), flags);
}

int codecFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return real(file)->pMethods->xFileSize(real(file), size);
}

int codecLock(sqlite3_file* file, int level)
{
    return real(file)->pMethods->xLock(real(file), level);
}

int codecUnlock(sqlite3_file* file, int level)
{
    return real(file)->pMethods->xUnlock(real(file), level);
}

int codecCheckReservedLock(sqlite3_file* file, int* result)
{
    return real(file)->pMethods->xCheckReservedLock(real(file), result);
}

int codecFileControl(sqlite3_file* file, int op, void* arg)
{
    return real(file)->pMethods->xFileControl(real(file), op, arg);
}

int codecSectorSize(sqlite3_file* file)
{
    return codec(file)->kind == FileKind::MainDb ? kSectorSize : real(file)->pMethods->xSectorSize(real(file));
}

int codecDeviceCharacteristics(sqlite3_file* file)
{
    const int characteristics = real(file)->pMethods->xDeviceCharacteristics(real(file));
    return codec(file)->kind == FileKind::MainDb ? characteristics & ~kNoAtomicWrites : characteristics;
}

/// The keys of the main file a journal belongs to; SQLite names journals so that
/// sqlite3_filename_database gives the very name pointer its main file was opened with.
std::shared_ptr<CodecKeys> keysOfJournal(const char* journalName)
{
    const char* database = sqlite3_filename_database(journalName);
    std::lock_guard<std::mutex> lock(s_mainsMutex);
    CodecFile* byText = nullptr;
    for (CodecFile* main : s_mains)
    {
        if (main->name == database)
        {
            return *main->keys;
        }
        if (database && main->name && std::strcmp(main->name, database) == 0)
        {
            byText = main;
        }
    }
    return byText ? *byText->keys : nullptr;
}

int codecOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    CodecFile* f = codec(file);
    std::memset(f, 0, sizeof *f);
    f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kCodecFileSize);
    std::memset(f->real, 0, size_t(s_root->szOsFile));
    const int rc = s_root->xOpen(s_root, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK)
    {
        if (f->real->pMethods)
        {
            f->real->pMethods->xClose(f->real);
        }
        return rc;
    }
    f->kind = FileKind::Other;
    if (flags & SQLITE_OPEN_MAIN_DB)
    {
        f->kind = FileKind::MainDb;
        f->name = name;
        f->keys = new std::shared_ptr<CodecKeys>(std::make_shared<CodecKeys>());
        f->scratch = new uint8_t[kPageSize];
        std::lock_guard<std::mutex> lock(s_mainsMutex);
        s_mains.push_back(f);
    }
    else if ((flags & SQLITE_OPEN_MAIN_JOURNAL) && name)
    {
        if (std::shared_ptr<CodecKeys> keys = keysOfJournal(name))
        {
            f->kind = FileKind::MainJournal;
            f->keys = new std::shared_ptr<CodecKeys>(std::move(keys));
            f->scratch = new uint8_t[kPageSize];
        }
        else
        {
            eng::log("PageCodec: no open database owns the journal %s; it is kept plain", name);
        }
    }
    f->base.pMethods = &s_methods;
    return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    return s_root->xDelete(s_root, name, syncDir);
}
int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* result)
{
    return s_root->xAccess(s_root, name, flags, result);
}
int vfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return s_root->xFullPathname(s_root, name, size, out);
}
void* vfsDlOpen(sqlite3_vfs*, const char* name)
{
    return s_root->xDlOpen(s_root, name);
}
void vfsDlError(sqlite3_vfs*, int size, char* out)
{
    s_root->xDlError(s_root, size, out);
}
void (*vfsDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return s_root->xDlSym(s_root, handle, symbol);
}
void vfsDlClose(sqlite3_vfs*, void* handle)
{
    s_root->xDlClose(s_root, handle);
}
int vfsRandomness(sqlite3_vfs*, int size, char* out)
{
    return s_root->xRandomness(s_root, size, out);
}
int vfsSleep(sqlite3_vfs*, int microseconds)
{
    return s_root->xSleep(s_root, microseconds);
}
int vfsCurrentTime(sqlite3_vfs*, double* now)
{
    return s_root->xCurrentTime(s_root, now);
}
int vfsGetLastError(sqlite3_vfs*, int size, char* out)
{
    return s_root->xGetLastError ? s_root->xGetLastError(s_root, size, out) : 0;
}
int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now)
{
    return s_root->xCurrentTimeInt64(s_root, now);
}
int vfsSetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call)
{
    return s_root->xSetSystemCall(s_root, name, call);
}
sqlite3_syscall_ptr vfsGetSystemCall(sqlite3_vfs*, const char* name)
{
    return s_root->xGetSystemCall(s_root, name);
}
const char* vfsNextSystemCall(sqlite3_vfs*, const char* name)
{
    return s_root->xNextSystemCall(s_root, name);
}

bool registerOnce()
{
    s_root = sqlite3_vfs_find(nullptr);
    if (!s_root)
    {
        eng::log("PageCodec: SQLite has no default file system");
        return false;
    }
    // Version 1 methods: no shared memory (so no WAL) and no memory mapping (so every page
    // is read through the cipher).
    s_methods = sqlite3_io_methods{};
    s_methods.iVersion = 1;
    s_methods.xClose = codecClose;
    s_methods.xRead = codecRead;
    s_methods.xWrite = codecWrite;
    s_methods.xTruncate = codecTruncate;
    s_methods.xSync = codecSync;
    s_methods.xFileSize = codecFileSize;
    s_methods.xLock = codecLock;
    s_methods.xUnlock = codecUnlock;
    s_methods.xCheckReservedLock = codecCheckReservedLock;
    s_methods.xFileControl = codecFileControl;
    s_methods.xSectorSize = codecSectorSize;
    s_methods.xDeviceCharacteristics = codecDeviceCharacteristics;

    s_vfs = sqlite3_vfs{};
    s_vfs.iVersion = std::min(s_root->iVersion, 3);
    s_vfs.szOsFile = kCodecFileSize + s_root->szOsFile;
    s_vfs.mxPathname = s_root->mxPathname;
    s_vfs.zName = PageCodec::kVfsName;
    s_vfs.xOpen = codecOpen;
    s_vfs.xDelete = vfsDelete;
    s_vfs.xAccess = vfsAccess;
    s_vfs.xFullPathname = vfsFullPathname;
    s_vfs.xDlOpen = vfsDlOpen;
    s_vfs.xDlError = vfsDlError;
    s_vfs.xDlSym = vfsDlSym;
    s_vfs.xDlClose = vfsDlClose;
    s_vfs.xRandomness = vfsRandomness;
    s_vfs.xSleep = vfsSleep;
    s_vfs.xCurrentTime = vfsCurrentTime;
    s_vfs.xGetLastError = vfsGetLastError;
    if (s_vfs.iVersion >= 2)
    {
        s_vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    }
    if (s_vfs.iVersion >= 3)
    {
        s_vfs.xSetSystemCall = vfsSetSystemCall;
        s_vfs.xGetSystemCall = vfsGetSystemCall;
        s_vfs.xNextSystemCall = vfsNextSystemCall;
    }
    const int rc = sqlite3_vfs_register(&s_vfs, 0);
    if (rc != SQLITE_OK)
    {
        eng::log("PageCodec: cannot register the file system: %s", sqlite3_errstr(rc));
        return false;
    }
    return true;
}

/// The codec's main file of a connection, or null when it is not open on the codec VFS.
CodecFile* mainFileOf(sqlite3* db)
{
    sqlite3_file* file = nullptr;
    if (!db || sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        file->pMethods != &s_methods)
    {
        return nullptr;
    }
    CodecFile* main = codec(file);
    return main->kind == FileKind::MainDb ? main : nullptr;
}

/// On a keyed connection no other database file may be attached: the codec keys only the
/// main file, so an attached one (or VACUUM INTO's copy) would be written plain. A temporary
/// or in-memory database stays off the disk (temp_store = MEMORY) and is allowed, as VACUUM
/// needs one.
int refuseAttachedFiles(void*, int action, const char* fileName, const char*, const char*, const char*)
{
    if (action != SQLITE_ATTACH || !fileName || fileName[0] == '\0' || std::strcmp(fileName, ":memory:") == 0)
    {
        return SQLITE_OK;
    }
    eng::log("PageCodec: %s cannot be attached to an enciphered database; it would be written plain",
             fileName);
    return SQLITE_DENY;
}

/// The authorizer that matches the key in force: refusal with a key, none without.
void guardAttach(sqlite3* db, bool keyed)
{
    sqlite3_set_authorizer(db, keyed ? refuseAttachedFiles : nullptr, nullptr);
}

int execute(sqlite3* db, const char* sql)
{
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK)
    {
        eng::log("PageCodec: \"%s\" failed: %s", sql, message ? message : sqlite3_errstr(rc));
    }
    sqlite3_free(message);
    return rc;
}

/// After a key change failed and SQLite rolled the file back, the restored pages lie under
/// the new key: put them back under the old one.
void restoreOldKey(sqlite3* db, CodecFile* main)
{
    CodecKeys& keys = **main->keys;
    if (!keys.rewritten.empty() && execute(db, "BEGIN EXCLUSIVE") == SQLITE_OK)
    {
        sqlite3_file* file = main->real;
        sqlite3_int64 size = 0;
        file->pMethods->xFileSize(file, &size);
        for (const sqlite3_int64 page : keys.rewritten)
        {
            if ((page + 1) * kPageSize > size ||
                file->pMethods->xRead(file, main->scratch, kPageSize, page * kPageSize) != SQLITE_OK)
            {
                continue;
            }
            if (keys.writeKey)
            {
                PageCodec::decipherPage(main->scratch, kPageSize, *keys.writeKey);
            }
            if (keys.readKey)
            {
                PageCodec::encipherPage(main->scratch, kPageSize, *keys.readKey);
            }
            file->pMethods->xWrite(file, main->scratch, kPageSize, page * kPageSize);
        }
        file->pMethods->xSync(file, SQLITE_SYNC_NORMAL);
        execute(db, "COMMIT");
    }
    keys.writeKey = keys.readKey;
    keys.rewritten.clear();
    keys.cache.clear();
}

// ---- file conversion ----

std::string errorOf(sqlite3* db, int rc)
{
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (rc == SQLITE_NOTADB)
    {
        text += " (wrong key, or not a save?)";
    }
    return text;
}

/// Opens a database and reads its schema, so that a wrong key or a damaged file shows now.
sqlite3* openReadable(const std::string& path, const CodecKey* key, std::string& error)
{
    sqlite3* db = nullptr;
    int rc = key ? PageCodec::open(path, &db, SQLITE_OPEN_READWRITE)
                 : sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK && key)
    {
        rc = PageCodec::setKey(db, key);
    }
    if (rc == SQLITE_OK)
    {
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK)
    {
        error = path + ": " + errorOf(db, rc);
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

bool copyDatabase(sqlite3* from, sqlite3* to, std::string& error)
{
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
    {
        error = sqlite3_errmsg(to);
        return false;
    }
    const int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
    {
        error = "copy failed: " + std::string(sqlite3_errstr(rc));
        return false;
    }
    return true;
}

int pageSizeOf(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    int size = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
    {
        size = sqlite3_column_int(statement, 0);
    }
    sqlite3_finalize(statement);
    return size;
}

/// Copies the open database `from` into a new file at `target` (keyed when `key` is given).
bool writeCopy(sqlite3* from, const CodecKey* key, const std::string& target, std::string& error)
{
    std::error_code ec;
    if (fs::exists(target, ec) || fs::exists(target + "-journal", ec))
    {
        error = target + " exists; not overwritten";
        return false;
    }
    sqlite3* to = nullptr;
    int rc = key ? PageCodec::open(target, &to) : sqlite3_open_v2(target.c_str(), &to,
                                                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK && key)
    {
        rc = PageCodec::setKey(to, key);
    }
    bool copied = false;
    if (rc == SQLITE_OK)
    {
        copied = copyDatabase(from, to, error);
    }
    else
    {
        error = target + ": " + errorOf(to, rc);
    }
    sqlite3_close(to);
    if (!copied)
    {
        fs::remove(target, ec);
    }
    return copied;
}

// ---- probing a file ----

constexpr char kDatabaseMagic[] = "SQLite format 3"; // with its terminating zero: 16 bytes
constexpr uint8_t kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};

bool readAt(std::FILE* file, long offset, uint8_t* out, size_t size)
{
    return std::fseek(file, offset, SEEK_SET) == 0 && std::fread(out, 1, size, file) == size;
}

/// Whether a page deciphers (under `key`, or as it is without one) to a database's first page.
bool isFirstPage(std::vector<uint8_t>& page, const CodecKey* key)
{
    if (key)
    {
        PageCodec::decipherPage(page.data(), page.size(), *key);
    }
    return std::memcmp(page.data(), kDatabaseMagic, sizeof kDatabaseMagic) == 0;
}

/// Looks for the record of page 1 in the first segment of a rollback journal.
bool journalHoldsFirstPage(const std::string& journalPath, const CodecKey* key)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(journalPath.c_str(), "rb"), std::fclose);
    uint8_t header[28];
    if (!file || !readAt(file.get(), 0, header, sizeof header) ||
        std::memcmp(header, kJournalMagic, sizeof kJournalMagic) != 0 || loadBE(header + 24) != uint32_t(kPageSize))
    {
        return false;
    }
    const uint32_t records = loadBE(header + 8);
    const long headerSize = long(loadBE(header + 20));
    std::vector<uint8_t> page(kPageSize);
    uint8_t number[4];
    for (uint32_t i = 0; records == 0 || records == 0xffffffffu || i < records; ++i)
    {
        const long offset = headerSize + long(i) * (kPageSize + 8);
        if (!readAt(file.get(), offset, number, sizeof number))
        {
            return false;
        }
        if (loadBE(number) == 1)
        {
            return readAt(file.get(), offset + 4, page.data(), page.size()) && isFirstPage(page, key);
        }
    }
    return false;
}

} // namespace

PageCodec::FileState PageCodec::probeFile(const std::string& path, const CodecKey* key)
{
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec)
    {
        return fs::exists(path, ec) ? FileState::Unreadable : FileState::Missing;
    }
    if (size == 0)
    {
        return FileState::Missing;
    }
    std::vector<uint8_t> page(kPageSize);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (file && readAt(file.get(), 0, page.data(), page.size()) && isFirstPage(page, key))
    {
        return FileState::Readable;
    }
    return journalHoldsFirstPage(path + "-journal", key) ? FileState::Readable : FileState::Unreadable;
}

bool PageCodec::registerVfs()
{
    static const bool s_registered = registerOnce();
    return s_registered;
}

int PageCodec::open(const std::string& path, sqlite3** db, int flags)
{
    if (!registerVfs())
    {
        *db = nullptr;
        return SQLITE_ERROR;
    }
    return sqlite3_open_v2(path.c_str(), db, flags, kVfsName);
}

CodecKey PageCodec::keyOfPassPhrase(const void* passPhrase, size_t length)
{
    md5_state context;
    md5_init(&context);
    md5_update(&context, static_cast<const uint8_t*>(passPhrase), length);
    CodecKey key;
    md5_final(&context, key.data());
    return key;
}

bool PageCodec::keyFromHex(const std::string& hex, CodecKey& key)
{
    if (hex.size() != 32)
    {
        return false;
    }
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    CodecKey parsed;
    for (size_t i = 0; i < parsed.size(); ++i)
    {
        const int high = digit(hex[2 * i]);
        const int low = digit(hex[2 * i + 1]);
        if (high < 0 || low < 0)
        {
            return false;
        }
        parsed[i] = uint8_t(high * 16 + low);
    }
    key = parsed;
    return true;
}

int PageCodec::setKey(sqlite3* db, const CodecKey* key)
{
    CodecFile* main = mainFileOf(db);
    if (!main)
    {
        eng::log("PageCodec: the connection is not open on the \"%s\" file system", kVfsName);
        return SQLITE_MISUSE;
    }
    CodecKeys& keys = **main->keys;
    keys.readKey = key ? std::optional<CodecKey>(*key) : std::nullopt;
    keys.writeKey = keys.readKey;
    keys.rewritten.clear();
    keys.cache.clear();
    guardAttach(db, key != nullptr);
    if (key)
    {
        // Neither statement reads the file; the page size only applies to a new one.
        execute(db, "PRAGMA temp_store = MEMORY");
        execute(db, "PRAGMA page_size = 4096");
    }
    return SQLITE_OK;
}

int PageCodec::changeKey(sqlite3* db, const CodecKey* key)
{
    CodecFile* main = mainFileOf(db);
    if (!main)
    {
        eng::log("PageCodec: the connection is not open on the \"%s\" file system", kVfsName);
        return SQLITE_MISUSE;
    }
    if (!sqlite3_get_autocommit(db))
    {
        eng::log("PageCodec: the key cannot change inside a transaction");
        return SQLITE_MISUSE;
    }
    CodecKeys& keys = **main->keys;
    const std::optional<CodecKey> wanted = key ? std::optional<CodecKey>(*key) : std::nullopt;
    if (wanted == keys.readKey)
    {
        return SQLITE_OK;
    }
    execute(db, "PRAGMA temp_store = MEMORY");
    // Attaching is refused while either key is in force: VACUUM's own temporary database
    // passes.
    guardAttach(db, true);
    keys.writeKey = wanted;
    keys.rewritten.clear();
    keys.cache.clear();
    // VACUUM writes every page of the database anew, in one journaled transaction.
    const int rc = execute(db, "VACUUM");
    if (rc != SQLITE_OK)
    {
        restoreOldKey(db, main);
        guardAttach(db, keys.readKey.has_value());
        return rc;
    }
    keys.readKey = wanted;
    keys.rewritten.clear();
    keys.cache.clear();
    guardAttach(db, wanted.has_value());
    return SQLITE_OK;
}

void PageCodec::xxtea(uint32_t* v, int n, const uint32_t key[4])
{
    if (n > 1)
    {
        const unsigned count = unsigned(n);
        unsigned rounds = 6 + 52 / count;
        uint32_t sum = 0;
        uint32_t z = v[count - 1];
        uint32_t y;
        do
        {
            sum += kDelta;
            const unsigned e = (sum >> 2) & 3;
            unsigned p = 0;
            for (; p < count - 1; ++p)
            {
                y = v[p + 1];
                z = v[p] += mix(y, z, sum, p, e, key);
            }
            y = v[0];
            z = v[count - 1] += mix(y, z, sum, p, e, key);
        } while (--rounds);
    }
    else if (n < -1)
    {
        const unsigned count = unsigned(-n);
        unsigned rounds = 6 + 52 / count;
        uint32_t sum = rounds * kDelta;
        uint32_t y = v[0];
        uint32_t z;
        do
        {
            const unsigned e = (sum >> 2) & 3;
            unsigned p = count - 1;
            for (; p > 0; --p)
            {
                z = v[p - 1];
                y = v[p] -= mix(y, z, sum, p, e, key);
            }
            z = v[count - 1];
            y = v[0] -= mix(y, z, sum, p, e, key);
            sum -= kDelta;
        } while (--rounds);
    }
}

void PageCodec::encipherPage(uint8_t* page, size_t size, const CodecKey& key)
{
    cipherBlock(page, size, key, true);
}

void PageCodec::decipherPage(uint8_t* page, size_t size, const CodecKey& key)
{
    cipherBlock(page, size, key, false);
}

bool PageCodec::exportPlain(const std::string& source, const CodecKey& key, const std::string& target,
                            std::string& error)
{
    ScratchCopy copy;
    if (!copy.make(source, error))
    {
        return false;
    }
    sqlite3* from = openReadable(copy.path(), &key, error);
    if (!from)
    {
        return false;
    }
    const bool written = writeCopy(from, nullptr, target, error);
    sqlite3_close(from);
    return written;
}

bool PageCodec::importPlain(const std::string& source, const CodecKey& key, const std::string& target,
                            std::string& error)
{
    ScratchCopy copy;
    if (!copy.make(source, error))
    {
        return false;
    }
    sqlite3* from = openReadable(copy.path(), nullptr, error);
    if (!from)
    {
        return false;
    }
    if (pageSizeOf(from) != kPageSize &&
        (execute(from, "PRAGMA journal_mode = DELETE; PRAGMA page_size = 4096; VACUUM") != SQLITE_OK ||
         pageSizeOf(from) != kPageSize))
    {
        error = source + ": cannot convert to pages of 4096 bytes";
        sqlite3_close(from);
        return false;
    }
    const bool written = writeCopy(from, &key, target, error);
    sqlite3_close(from);
    return written;
}

int sqlite3_key(sqlite3* db, const void* passPhrase, int length)
{
    if (!passPhrase || length <= 0)
    {
        return PageCodec::setKey(db, nullptr);
    }
    const CodecKey key = PageCodec::keyOfPassPhrase(passPhrase, size_t(length));
    return PageCodec::setKey(db, &key);
}

int sqlite3_rekey(sqlite3* db, const void* passPhrase, int length)
{
    if (!passPhrase || length <= 0)
    {
        return PageCodec::changeKey(db, nullptr);
    }
    const CodecKey key = PageCodec::keyOfPassPhrase(passPhrase, size_t(length));
    return PageCodec::changeKey(db, &key);
}
