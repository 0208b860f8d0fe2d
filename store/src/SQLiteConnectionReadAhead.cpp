// A file layer under SQLite for connections that read a whole table in one
// go: the database file is read in large blocks, and SQLite's one-page reads
// and page fetches are served from them. A row's later columns sit behind the
// overflow pages of its long texts, and SQLite walks that chain one page at a
// time; here a walk over many rows costs one system call per block instead
// of one per page, and a fetched page is a pointer into its block rather than
// a copy (memory-mapping the file would do the same but fault in every page
// and count the whole file in the process's resident memory).
//
// A block is a copy of the file taken inside one read transaction. SQLite
// never reads from the file a page that can change while that transaction
// lasts (such pages come from the write-ahead log), so a block stays true
// until the connection locks or unlocks anything; every lock, write or
// truncation drops the blocks (a block with pages still fetched is kept
// alive, unreachable, until they are given back).
#include "SQLiteConnection.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace ostrel::sqlite {

namespace {

constexpr sqlite3_int64 blockBytes = 256 * 1024;
// A row's pages lie close together but rows are read newest first, so the
// walk moves back and forth across a few neighbouring blocks.
constexpr size_t blocksKept = 4;

struct Block {
    sqlite3_int64 start = -1;
    sqlite3_int64 length = 0; // bytes of the file it holds, less than blockBytes at the end
    uint64_t lastUse = 0;
    int fetched = 0; // pages of it SQLite holds
    std::unique_ptr<char[]> bytes;
};

struct BlockCache {
    // Stable addresses: fetched pages point into blocks.
    std::vector<std::unique_ptr<Block>> blocks;
    uint64_t clock = 0;
    // The file's size when the first block of a transaction was read: the
    // pages a reader asks the file for lie below it, and a longer file only
    // sends reads past it to the default layer.
    sqlite3_int64 fileSize = -1;

    void drop() {
        for (auto& block : blocks) block->start = -1;
        fileSize = -1;
    }
};

// SQLite allocates szOsFile bytes for each open file: this header, followed
// by the underlying file of the default layer.
struct ReadAheadFile {
    sqlite3_file base;
    sqlite3_file* real;
    BlockCache* cache; // main database files only
};

sqlite3_vfs* underlying() { return static_cast<sqlite3_vfs*>(sqlite3_vfs_find(nullptr)); }

ReadAheadFile* self(sqlite3_file* file) { return reinterpret_cast<ReadAheadFile*>(file); }
sqlite3_file* inner(sqlite3_file* file) { return self(file)->real; }

void dropBlocks(sqlite3_file* file) {
    if (BlockCache* cache = self(file)->cache) cache->drop();
}

int fileClose(sqlite3_file* file) {
    delete self(file)->cache;
    self(file)->cache = nullptr;
    return inner(file)->pMethods->xClose(inner(file));
}

// The least recently used block with no page fetched, or a new one; nullptr
// when memory runs out.
Block* freeBlock(BlockCache& cache) {
    Block* oldest = nullptr;
    size_t spare = 0;
    for (auto& block : cache.blocks) {
        if (block->fetched > 0) continue;
        ++spare;
        if (oldest == nullptr || block->lastUse < oldest->lastUse) oldest = block.get();
    }
    if (oldest != nullptr && spare >= blocksKept) return oldest;
    auto block = std::unique_ptr<Block>(new (std::nothrow) Block());
    if (block) block->bytes.reset(new (std::nothrow) char[blockBytes]);
    if (!block || !block->bytes) return oldest;
    cache.blocks.push_back(std::move(block));
    return cache.blocks.back().get();
}

// The block holding [offset, offset + amount), read when missing; nullptr
// when the range crosses a block or the file does not reach its end.
Block* blockFor(ReadAheadFile* file, sqlite3_int64 offset, int amount) {
    BlockCache& cache = *file->cache;
    const sqlite3_int64 start = offset / blockBytes * blockBytes;
    if (offset + amount > start + blockBytes) return nullptr;
    Block* chosen = nullptr;
    for (auto& block : cache.blocks) {
        if (block->start == start) {
            chosen = block.get();
            break;
        }
    }
    if (chosen == nullptr) {
        chosen = freeBlock(cache);
        if (chosen == nullptr) return nullptr;
        chosen->start = -1;
        if (cache.fileSize < 0 && file->real->pMethods->xFileSize(file->real, &cache.fileSize) != SQLITE_OK) {
            cache.fileSize = -1;
            return nullptr;
        }
        if (cache.fileSize <= start) return nullptr;
        const sqlite3_int64 length = std::min(blockBytes, cache.fileSize - start);
        if (file->real->pMethods->xRead(file->real, chosen->bytes.get(), static_cast<int>(length), start) != SQLITE_OK)
            return nullptr;
        chosen->start = start;
        chosen->length = length;
    }
    chosen->lastUse = ++cache.clock;
    if (offset + amount > chosen->start + chosen->length) return nullptr;
    return chosen;
}

int fileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    ReadAheadFile* f = self(file);
    if (f->cache != nullptr && amount > 0) {
        if (const Block* block = blockFor(f, offset, amount)) {
            std::memcpy(buffer, block->bytes.get() + (offset - block->start), static_cast<size_t>(amount));
            return SQLITE_OK;
        }
    }
    // Short reads, reads across blocks and failures keep the default layer's
    // own answer (a short read fills the rest with zeros).
    return f->real->pMethods->xRead(f->real, buffer, amount, offset);
}

int fileWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    dropBlocks(file);
    return inner(file)->pMethods->xWrite(inner(file), buffer, amount, offset);
}

int fileTruncate(sqlite3_file* file, sqlite3_int64 size) {
    dropBlocks(file);
    return inner(file)->pMethods->xTruncate(inner(file), size);
}

int fileSync(sqlite3_file* file, int flags) { return inner(file)->pMethods->xSync(inner(file), flags); }

int fileSize(sqlite3_file* file, sqlite3_int64* size) { return inner(file)->pMethods->xFileSize(inner(file), size); }

int fileLock(sqlite3_file* file, int level) {
    dropBlocks(file);
    return inner(file)->pMethods->xLock(inner(file), level);
}

int fileUnlock(sqlite3_file* file, int level) {
    dropBlocks(file);
    return inner(file)->pMethods->xUnlock(inner(file), level);
}

int fileCheckReservedLock(sqlite3_file* file, int* reserved) {
    return inner(file)->pMethods->xCheckReservedLock(inner(file), reserved);
}

int fileControl(sqlite3_file* file, int op, void* argument) {
    // The mapping limit only switches fetching on: nothing is mapped, so the
    // default layer never hears of it.
    if (op == SQLITE_FCNTL_MMAP_SIZE) {
        sqlite3_int64* limit = static_cast<sqlite3_int64*>(argument);
        if (*limit < 0) *limit = 0;
        return SQLITE_OK;
    }
    dropBlocks(file);
    return inner(file)->pMethods->xFileControl(inner(file), op, argument);
}

int fileSectorSize(sqlite3_file* file) { return inner(file)->pMethods->xSectorSize(inner(file)); }

int fileDeviceCharacteristics(sqlite3_file* file) { return inner(file)->pMethods->xDeviceCharacteristics(inner(file)); }

int fileShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory) {
    return inner(file)->pMethods->xShmMap(inner(file), region, size, extend, memory);
}

int fileShmLock(sqlite3_file* file, int offset, int count, int flags) {
    // A read transaction of the write-ahead log begins and ends here.
    dropBlocks(file);
    return inner(file)->pMethods->xShmLock(inner(file), offset, count, flags);
}

void fileShmBarrier(sqlite3_file* file) { inner(file)->pMethods->xShmBarrier(inner(file)); }

int fileShmUnmap(sqlite3_file* file, int deleteFlag) {
    dropBlocks(file);
    return inner(file)->pMethods->xShmUnmap(inner(file), deleteFlag);
}

// SQLite asks for a page in place only when the connection allows memory
// mapping; a pointer into a block serves instead. A null answer makes it read.
int fileFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pointer) {
    *pointer = nullptr;
    ReadAheadFile* f = self(file);
    if (f->cache == nullptr || amount <= 0) return SQLITE_OK;
    if (Block* block = blockFor(f, offset, amount)) {
        ++block->fetched;
        *pointer = block->bytes.get() + (offset - block->start);
    }
    return SQLITE_OK;
}

int fileUnfetch(sqlite3_file* file, sqlite3_int64, void* pointer) {
    ReadAheadFile* f = self(file);
    if (f->cache == nullptr) return SQLITE_OK;
    // A null pointer asks to give up every mapping; none is held by then.
    if (pointer == nullptr) {
        f->cache->drop();
        return SQLITE_OK;
    }
    const char* page = static_cast<const char*>(pointer);
    for (auto& block : f->cache->blocks) {
        const char* bytes = block->bytes.get();
        if (page >= bytes && page < bytes + blockBytes) {
            if (block->fetched > 0) --block->fetched;
            break;
        }
    }
    return SQLITE_OK;
}

const sqlite3_io_methods readAheadMethods = {
    3,
    fileClose,
    fileRead,
    fileWrite,
    fileTruncate,
    fileSync,
    fileSize,
    fileLock,
    fileUnlock,
    fileCheckReservedLock,
    fileControl,
    fileSectorSize,
    fileDeviceCharacteristics,
    fileShmMap,
    fileShmLock,
    fileShmBarrier,
    fileShmUnmap,
    fileFetch,
    fileUnfetch,
};

int vfsOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    sqlite3_vfs* base = static_cast<sqlite3_vfs*>(vfs->pAppData);
    ReadAheadFile* f = self(file);
    f->base.pMethods = nullptr;
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->cache = nullptr;
    int rc = base->xOpen(base, name, f->real, flags, outFlags);
    if (f->real->pMethods == nullptr) return rc;
    // Other files (the log, a journal) pass straight through; the shared
    // memory methods are the main file's.
    if ((flags & SQLITE_OPEN_MAIN_DB) != 0) f->cache = new (std::nothrow) BlockCache();
    f->base.pMethods = &readAheadMethods;
    return rc;
}

int vfsDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
    sqlite3_vfs* base = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return base->xDelete(base, name, syncDir);
}

int vfsAccess(sqlite3_vfs* vfs, const char* name, int flags, int* result) {
    sqlite3_vfs* base = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return base->xAccess(base, name, flags, result);
}

int vfsFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    sqlite3_vfs* base = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return base->xFullPathname(base, name, size, out);
}

void* vfsDlOpen(sqlite3_vfs* vfs, const char* name) {
    sqlite3_vfs* base = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return base->xDlOpen(base, name);
}

void vfsDlError(sqlite3_vfs* vfs, int size, char* message) {
    sqlite3_vfs* base = static_cast<sqlite3_vfs*>(vfs->pAppData);
    base->xDlError(base, size, message);
}

void (*vfsDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
    sqlite3_vfs* base = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return base->xDlSym(base, handle, symbol);
}

void vfsDlClose(sqlite3_vfs* vfs, void* handle) {
    sqlite3_vfs* base = static_cast<sqlite3_vfs*>(vfs->pAppData);
    base->xDlClose(base, handle);
}

int vfsRandomness(sqlite3_vfs* vfs, int size, char* out) {
    sqlite3_vfs* base = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return base->xRandomness(base, size, out);
}

int vfsSleep(sqlite3_vfs* vfs, int microseconds) {
    sqlite3_vfs* base = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return base->xSleep(base, microseconds);
}

int vfsCurrentTime(sqlite3_vfs* vfs, double* now) {
    sqlite3_vfs* base = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return base->xCurrentTime(base, now);
}

int vfsGetLastError(sqlite3_vfs* vfs, int size, char* out) {
    sqlite3_vfs* base = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return base->xGetLastError != nullptr ? base->xGetLastError(base, size, out) : 0;
}

int vfsCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* now) {
    sqlite3_vfs* base = static_cast<sqlite3_vfs*>(vfs->pAppData);
    if (base->iVersion >= 2 && base->xCurrentTimeInt64 != nullptr) return base->xCurrentTimeInt64(base, now);
    double days = 0;
    int rc = base->xCurrentTime(base, &days);
    *now = static_cast<sqlite3_int64>(days * 86400000.0);
    return rc;
}

const char* registerReadAhead() {
    static const char* const name = "ostrel-read-ahead";
    static std::once_flag once;
    static sqlite3_vfs vfs;
    static bool registered = false;
    std::call_once(once, [] {
        sqlite3_vfs* base = underlying();
        if (base == nullptr) return;
        vfs = sqlite3_vfs{};
        vfs.iVersion = 2;
        vfs.szOsFile = static_cast<int>(sizeof(ReadAheadFile)) + base->szOsFile;
        vfs.mxPathname = base->mxPathname;
        vfs.zName = name;
        vfs.pAppData = base;
        vfs.xOpen = vfsOpen;
        vfs.xDelete = vfsDelete;
        vfs.xAccess = vfsAccess;
        vfs.xFullPathname = vfsFullPathname;
        vfs.xDlOpen = vfsDlOpen;
        vfs.xDlError = vfsDlError;
        vfs.xDlSym = vfsDlSym;
        vfs.xDlClose = vfsDlClose;
        vfs.xRandomness = vfsRandomness;
        vfs.xSleep = vfsSleep;
        vfs.xCurrentTime = vfsCurrentTime;
        vfs.xGetLastError = vfsGetLastError;
        vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
        registered = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    });
    return registered ? name : nullptr;
}

} // namespace

const char* readAheadLayerName() { return registerReadAhead(); }

} // namespace ostrel::sqlite
