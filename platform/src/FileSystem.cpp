// The default FileManager over POSIX: stat-based queries, a walk over open
// folder descriptors (so a folder swapped for a link mid-walk is not
// followed), whole-file reads, and writes through a temporary and a rename.
#include "OstrelPlatform/FileSystem.h"

#include "FileSystem_internal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "OstrelPlatform/FileLock.h"
#include "OstrelPlatform/OpenFolder.h"
#include "OstrelPlatform/Paths.h"
#include "OstrelPlatform/Text.h"

namespace ostrel::platform {

namespace {

constexpr size_t kMaxNameBytes = 255;
// How long a named FIFO given to be read is waited for before any program writes to it.
constexpr auto kPipeWriterWait = std::chrono::seconds(5);
constexpr const char* kTemporarySuffix = ".XXXXXX";
// How long a writer waits for a sweep to let its folder go: a sweep holds
// it for one listing.
constexpr auto kSweepWait = std::chrono::seconds(1);

std::string describe(int code) { return std::error_code(code, std::generic_category()).message(); }

[[noreturn]] void fail(const std::string& verb, const std::string& path, int code) {
    throw FileError(path, code, "Could not " + verb + " '" + path + "': " + describe(code));
}

// A temporary file beside the destination that is unlinked on every path
// out unless it was published.
class Temporary {
public:
    Temporary(const std::string& destination, std::string_view data, mode_t mode) {
        path_ = detail::temporaryBeside(destination, kTemporarySuffix, folder_);
        holdFolder();

        int fd = ::mkostemp(path_.data(), O_CLOEXEC);
        if (fd < 0) {
            path_.clear();
            fail("write", destination, errno);
        }
        int error = detail::writeAll(fd, data);
        if (error == 0 && ::fchmod(fd, mode) != 0) error = errno;
        if (error == 0 && ::fsync(fd) != 0) error = errno;
        if (::close(fd) != 0 && error == 0) error = errno;
        if (error != 0) {
            discard();
            fail("write", destination, error);
        }
    }
    ~Temporary() { discard(); }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    const std::string& path() const { return path_; }
    const std::string& folder() const { return folder_; }
    // The temporary now lives on under the destination's name.
    void published() {
        path_.clear();
        held_.unlock();
    }
    void discard() {
        if (!path_.empty()) ::unlink(path_.c_str());
        path_.clear();
        held_.unlock();
    }

private:
    // The folder is held shared while the temporary is in it, so that no
    // sweep (removeAbandonedTemporaries) takes it for abandoned however long
    // this writer is stopped. A folder that cannot be held (no locks on its
    // file system, or a sweep stopped while it holds the folder) is written
    // into as before, guarded by the sweep's age bound alone.
    void holdFolder() {
        try {
            held_ = FolderLock::shared(folder_, kSweepWait);
        } catch (const FileError&) {
        }
    }

    std::string path_;
    std::string folder_;
    FolderLock held_;
};

mode_t newFileMode() { return 0644 & ~detail::processUmask(); }

// A temporary that no live writer still fills: its last write is this long
// ago. A writer writes its whole temporary, syncs and renames it in one go,
// so a running one's modification time is never that old. A stopped one's
// may be: writers hold the folder shared (Temporary), and the sweep runs
// only with the folder held exclusively; the age still guards the writers
// that hold nothing (an earlier build's, or one whose folder could not be
// held).
constexpr time_t kAbandonedAfterSeconds = 600;

bool isTemporaryChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The destination's name when `name` has the exact form of a temporary that
// writeAtomically makes: ".", the name, "." and the six characters mkostemp
// draws. Six letters of one case, or a capital and five lower-case ones, are
// taken for a word of the user's (".notes.md.backup", ".notes.md.Backup",
// ".notes.md.BACKUP"): such a temporary, one in some 60, is left.
std::optional<std::string_view> temporaryDestination(std::string_view name) {
    constexpr size_t unique = std::string_view(kTemporarySuffix).size() - 1;
    if (name.size() < 2 + unique + 1 || name[0] != '.' || name[name.size() - unique - 1] != '.') return std::nullopt;
    const std::string_view drawn = name.substr(name.size() - unique);
    if (!std::all_of(drawn.begin(), drawn.end(), isTemporaryChar)) return std::nullopt;
    const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    if (std::all_of(drawn.begin() + 1, drawn.end(), lower) && (lower(drawn[0]) || (drawn[0] >= 'A' && drawn[0] <= 'Z')))
        return std::nullopt;
    if (std::all_of(drawn.begin(), drawn.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) return std::nullopt;
    const std::string_view destination = name.substr(1, name.size() - unique - 2);
    if (destination.empty() || destination == "." || destination == "..") return std::nullopt;
    return destination;
}

std::mutex sweptFoldersMutex;
std::set<std::string> sweptFolders;

std::mutex renameHookMutex;
std::function<void(const std::string&)> renameHook;
std::atomic<bool> renameHookSet{false};

// Removes the temporaries that killed writers of files like `destination`
// (of its extension, in its folder) left behind, the first time in this
// process that such a file is written there and the folder can be held
// exclusively, that is while no live writer (stopped or not) holds it for a
// temporary of its own; a later write tries again. Only regular files of
// this user with one link, of the exact form, whose last write is old
// enough that no running writer still fills them; everything is looked up
// and removed through the held folder's descriptor. Failures are ignored:
// the write is done.
void removeAbandonedTemporaries(const std::string& folder, const std::string& destination) {
    const std::string extension = path::extension(path::lastComponent(destination));
    const std::string swept = folder + '/' + extension;
    {
        std::lock_guard<std::mutex> lock(sweptFoldersMutex);
        if (sweptFolders.count(swept) != 0) return;
    }
    const FolderLock alone = FolderLock::tryExclusive(folder);
    if (!alone.isHeld()) return;
    {
        std::lock_guard<std::mutex> lock(sweptFoldersMutex);
        if (!sweptFolders.insert(swept).second) return;
    }
    const int fd = alone.descriptor();
    const int listed = ::dup(fd);
    DIR* dir = listed < 0 ? nullptr : ::fdopendir(listed);
    if (dir == nullptr) {
        if (listed >= 0) ::close(listed);
        return;
    }
    const time_t now = ::time(nullptr);
    std::vector<std::string> abandoned;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        const std::optional<std::string_view> of = temporaryDestination(name);
        if (!of || path::extension(*of) != extension) continue;
        struct stat st {};
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) continue;
        if (st.st_mtime > now || now - st.st_mtime < kAbandonedAfterSeconds) continue;
        abandoned.emplace_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : abandoned) ::unlinkat(fd, name.c_str(), 0);
}

using UnreadableFolder = std::function<void(const std::string& path, int error)>;

// Lists the folder open at `fd` (taking it over), depth first, each folder's
// entries in name order, calling `onEntry(entry, folderFd, name)` while the
// entry's folder is open, and `unreadable` (when given) with a folder below
// that could not be opened.
template <class OnEntry>
void walkFolder(int fd, const std::string& prefix, OnEntry& onEntry, const UnreadableFolder* unreadable = nullptr,
                WalkOrder order = WalkOrder::byName) {
    DIR* opened = ::fdopendir(fd);
    if (opened == nullptr) {
        ::close(fd);
        return;
    }
    // Closed on every way out, an exception from onEntry included.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opened, ::closedir);
    struct Item {
        std::string name;
        unsigned char type;
    };
    std::vector<Item> items;
    while (const dirent* entry = ::readdir(dir.get())) {
        // Also drops "." and "..".
        if (entry->d_name[0] == '.') continue;
        items.push_back({entry->d_name, entry->d_type});
    }
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.name < b.name; });
    if (order == WalkOrder::byNameDescending) std::reverse(items.begin(), items.end());

    int folderFd = ::dirfd(dir.get());
    for (const auto& item : items) {
        unsigned char type = item.type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(folderFd, item.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
        std::string entryPath = path::join(prefix, item.name);
        if (type == DT_LNK) {
            struct stat target {};
            bool toFolder = ::fstatat(folderFd, item.name.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode);
            onEntry(WalkEntry{std::move(entryPath), toFolder, true}, folderFd, item.name);
        } else if (type == DT_DIR) {
            onEntry(WalkEntry{entryPath, true, false}, folderFd, item.name);
            // Below a path the kernel cannot name, nothing could be opened by
            // its path, and each level would cost the walker stack and a
            // descriptor: a tree nested that deep is not followed down.
            if (entryPath.size() >= PATH_MAX) continue;
            int child = ::openat(folderFd, item.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                walkFolder(child, entryPath, onEntry, unreadable, order);
            } else if (unreadable != nullptr && *unreadable) {
                (*unreadable)(entryPath, errno);
            }
        } else {
            onEntry(WalkEntry{std::move(entryPath), false, false}, folderFd, item.name);
        }
    }
}

FileRead readWholeFile(int folderFd, const std::string& path, int extraFlags, size_t bound);
FileRead readWholeFileInto(int folderFd, const std::string& path, int extraFlags, size_t bound, std::string& contents);

FileRead checkedUTF8(FileRead result) {
    if (result.ok() && !text::isValidUTF8(result.contents)) {
        result.status = FileRead::Status::invalidUTF8;
        result.contents.clear();
    }
    return result;
}

} // namespace

FileManager& FileManager::defaultManager() {
    static FileManager instance;
    return instance;
}

bool FileManager::exists(const std::string& path) const {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool FileManager::isDirectory(const std::string& path) const {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileManager::isRegularFile(const std::string& path) const {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileManager::isSymlink(const std::string& path) const {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::optional<Instant> FileManager::modificationDate(const std::string& path) const {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return Instant{static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9};
}

void FileManager::createDirectories(const std::string& path) const {
    if (path.empty()) fail("create the folder", path, ENOENT);
    if (isDirectory(path)) return;
    std::string prefix = path::isAbsolute(path) ? "/" : "";
    for (const auto& piece : path::components(path)) {
        prefix = path::join(prefix, piece);
        if (::mkdir(prefix.c_str(), 0777) == 0) continue;
        int error = errno;
        // An existing item is fine only when it is (or leads to) a folder; a
        // racing creator may have made it meanwhile.
        if (error == EEXIST) {
            if (isDirectory(prefix)) continue;
            fail("create the folder", path, ENOTDIR);
        }
        fail("create the folder", path, error);
    }
}

std::vector<WalkEntry> FileManager::walk(const std::string& root) const {
    std::vector<WalkEntry> entries;
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return entries;
    auto collect = [&](WalkEntry&& entry, int, const std::string&) { entries.push_back(std::move(entry)); };
    walkFolder(fd, root, collect);
    return entries;
}

FileRead WalkVisit::readUTF8NoFollow(size_t bound) const { return checkedUTF8(readBytesNoFollow(bound)); }

FileRead WalkVisit::readBytesNoFollow(size_t bound) const { return readWholeFile(folderFd_, name_, O_NOFOLLOW, bound); }

FileRead WalkVisit::readBytesNoFollowAt(int folderFd, const std::string& name, size_t bound) {
    return readWholeFile(folderFd, name, O_NOFOLLOW, bound);
}

bool WalkVisit::readBytesNoFollowAtInto(int folderFd, const std::string& name, size_t bound, std::string& contents) {
    return readWholeFileInto(folderFd, name, O_NOFOLLOW, bound, contents).ok();
}

void walkEach(const std::string& root, const std::function<void(const WalkVisit&)>& visit, WalkOrder order) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    auto each = [&](WalkEntry&& entry, int folderFd, const std::string& name) {
        visit(WalkVisit(entry, folderFd, name));
    };
    walkFolder(fd, root, each, nullptr, order);
}

void walkEach(const OpenFolder& folder, const std::function<void(const WalkVisit&)>& visit,
              const UnreadableFolder& unreadable) {
    if (!folder.isOpen()) return;
    int fd = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (unreadable) unreadable(folder.path(), errno);
        return;
    }
    auto each = [&](WalkEntry&& entry, int folderFd, const std::string& name) {
        visit(WalkVisit(entry, folderFd, name));
    };
    walkFolder(fd, folder.path(), each, &unreadable);
}

namespace detail {

FileRead readFileAt(int folderFd, const std::string& name, size_t bound) {
    return checkedUTF8(readWholeFile(folderFd, name, O_NOFOLLOW, bound));
}

FileRead readBytesAt(int folderFd, const std::string& name, size_t bound) {
    return readWholeFile(folderFd, name, O_NOFOLLOW, bound);
}

} // namespace detail

std::vector<std::string> FileManager::contentsOfDirectory(const std::string& path) const {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

FileRead tooLarge() {
    FileRead result;
    result.status = FileRead::Status::unreadable;
    result.tooLarge = true;
    return result;
}

// `path` relative to the folder open at `folderFd` (AT_FDCWD: the working
// folder), at most `bound` bytes of it.
FileRead readWholeFile(int folderFd, const std::string& path, int extraFlags, size_t bound) {
    std::string contents;
    FileRead result = readWholeFileInto(folderFd, path, extraFlags, bound, contents);
    result.contents = std::move(contents);
    return result;
}

// readWholeFile with the bytes read into `contents` (nothing on failure) and
// the result's own left empty. What `contents` holds beforehand is room for
// the read, its bytes overwritten rather than cleared first.
FileRead readWholeFileInto(int folderFd, const std::string& path, int extraFlags, size_t bound, std::string& contents) {
    bound = std::min<size_t>(bound, SIZE_MAX - 1); // one byte past it must be countable
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    int fd = ::openat(folderFd, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | extraFlags);
    FileRead result;
    if (fd < 0) {
        contents.clear();
        result.status =
            (errno == ENOENT || errno == ENOTDIR) ? FileRead::Status::missing : FileRead::Status::unreadable;
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        contents.clear();
        result.status = FileRead::Status::unreadable;
        return result;
    }
    // The size is known before a byte is read: a file larger than the bound
    // costs neither memory nor reading time.
    const size_t reported = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    if (st.st_size > 0 && static_cast<uintmax_t>(st.st_size) > bound) {
        ::close(fd);
        contents.clear();
        return tooLarge();
    }
    // Read straight into the string, asking for one byte more than the size,
    // so a file that did not grow takes one read: a short read that reaches
    // the reported size is the end. Otherwise read on to the end rather than
    // trusting st_size: the file may grow, and some files report no size at
    // all. Either way no more than one byte past the bound is ever asked for.
    // A string grows by filling, so it is grown only as far as the read asks,
    // from the size it already has: grown to a reused string's whole
    // capacity, every read of a small file after a large one would clear all
    // of that room first, and grown from empty, every byte read.
    size_t filled = 0;
    size_t room = reported + 1;
    auto fail = [&](FileRead failed) {
        ::close(fd);
        contents.clear();
        return failed;
    };
    FileRead unreadable;
    unreadable.status = FileRead::Status::unreadable;
    for (;;) {
        if (filled > bound) return fail(tooLarge());
        room = std::min(room, bound + 1 - filled);
        if (contents.size() - filled < room) contents.resize(filled + room);
        const size_t asked = std::min(contents.size() - filled, room);
        ssize_t got = ::read(fd, contents.data() + filled, asked);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(unreadable);
        }
        if (got == 0) break;
        filled += static_cast<size_t>(got);
        if (reported > 0 && filled >= reported && static_cast<size_t>(got) < asked) break;
        room = std::max<size_t>(filled, 65536);
    }
    contents.resize(filled);
    ::close(fd);
    result.status = FileRead::Status::ok;
    return result;
}

} // namespace

FileRead FileManager::readBytes(const std::string& path, size_t bound) const {
    return readWholeFile(AT_FDCWD, path, 0, bound);
}

FileRead FileManager::readUTF8(const std::string& path, size_t bound) const {
    FileRead result = readBytes(path, bound);
    if (result.ok() && !text::isValidUTF8(result.contents)) {
        result.status = FileRead::Status::invalidUTF8;
        result.contents.clear();
    }
    return result;
}

FileRead FileManager::readUTF8NoFollow(const std::string& path, size_t bound) const {
    detail::beforeReopen(path);
    return checkedUTF8(readWholeFile(AT_FDCWD, path, O_NOFOLLOW, bound));
}

FileRead FileManager::readUTF8OrPipe(const std::string& path, size_t bound) const {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return readUTF8(path, bound);
    // Read as standard input is read, and a pipe ends when its writers
    // close it; but a named FIFO that no program writes to is waited for
    // only within a bound: opened without waiting for a writer, then given
    // up (unreadable, errno ETIMEDOUT) when nothing arrives in time.
    FileRead result;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        result.status =
            (errno == ENOENT || errno == ENOTDIR) ? FileRead::Status::missing : FileRead::Status::unreadable;
        return result;
    }
    if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
        ::close(fd);
        return readUTF8(path, bound);
    }
    // A FIFO that never had a writer reports nothing to poll (no hang-up)
    // until one opens it and writes or closes.
    const auto deadline = std::chrono::steady_clock::now() + kPipeWriterWait;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        const int got = left.count() > 0 ? ::poll(&ready, 1, static_cast<int>(left.count())) : 0;
        if (got < 0 && errno == EINTR) continue;
        if (got > 0) break;
        ::close(fd);
        result.status = FileRead::Status::unreadable;
        errno = got == 0 ? ETIMEDOUT : errno;
        return result;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        result.status = FileRead::Status::unreadable;
        return result;
    }
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            result.status = FileRead::Status::unreadable;
            return result;
        }
        if (got == 0) break;
        if (static_cast<size_t>(got) > bound - result.contents.size()) {
            // The writer is left to its broken pipe.
            ::close(fd);
            return tooLarge();
        }
        result.contents.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    result.status = FileRead::Status::ok;
    return checkedUTF8(std::move(result));
}

void FileManager::writeAtomically(const std::string& path, std::string_view data) const {
    // An existing file keeps its permissions; a link is replaced, so its
    // target's mode does not matter.
    struct stat st {};
    mode_t mode = (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ? (st.st_mode & 07777) : newFileMode();
    Temporary temporary(path, data, mode);
    detail::beforeRename(temporary.path());
    if (::rename(temporary.path().c_str(), path.c_str()) != 0) fail("write", path, errno);
    temporary.published();
    detail::syncFolder(temporary.folder());
    removeAbandonedTemporaries(temporary.folder(), path);
}

void FileManager::writeAtomicallyWithPermissions(const std::string& path, std::string_view data,
                                                 unsigned permissions) const {
    Temporary temporary(path, data, static_cast<mode_t>(permissions & 07777));
    detail::beforeRename(temporary.path());
    if (::rename(temporary.path().c_str(), path.c_str()) != 0) fail("write", path, errno);
    temporary.published();
    detail::syncFolder(temporary.folder());
    removeAbandonedTemporaries(temporary.folder(), path);
}

bool FileManager::writeAtomicallyNoReplace(const std::string& path, std::string_view data) const {
    Temporary temporary(path, data, newFileMode());
    detail::beforeRename(temporary.path());
    if (::renameat2(AT_FDCWD, temporary.path().c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
        temporary.published();
        detail::syncFolder(temporary.folder());
        return true;
    }
    int error = errno;
    if (error == EEXIST) return false;
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) fail("write", path, error);
    // The file system has no atomic no-replace rename: a hard link gives the
    // same guarantee, and the temporary's own name is dropped afterwards.
    if (::link(temporary.path().c_str(), path.c_str()) != 0) {
        error = errno;
        if (error == EEXIST) return false;
        fail("write", path, error);
    }
    detail::syncFolder(temporary.folder());
    return true;
}

void detail::beforeRename(const std::string& path) {
    if (!renameHookSet.load()) return;
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lock(renameHookMutex);
        hook = renameHook;
    }
    if (hook) hook(path);
}

void setBeforeRenameHookForTesting(std::function<void(const std::string& path)> hook) {
    std::lock_guard<std::mutex> lock(renameHookMutex);
    renameHookSet.store(static_cast<bool>(hook));
    renameHook = std::move(hook);
}

void FileManager::remove(const std::string& path) const {
    if (::unlink(path.c_str()) == 0) return;
    int error = errno;
    if (error == EISDIR || error == EPERM) {
        // Linux answers EISDIR for a folder, POSIX allows EPERM.
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            if (::rmdir(path.c_str()) == 0) return;
            error = errno;
        }
    }
    fail("remove", path, error);
}

void FileManager::move(const std::string& from, const std::string& to) const {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        int error = errno;
        throw FileError(from, error, "Could not move '" + from + "' to '" + to + "': " + describe(error));
    }
}

namespace {

// SIGXFSZ ignored by every writer at once: the first to start saves the
// disposition the caller set and the last to end puts it back, so threads
// writing together never restore it under one another.
std::mutex fileSizeSignalMutex;
size_t fileSizeSignalWriters = 0;
struct sigaction fileSizeSignalSaved {};

} // namespace

detail::FileSizeLimitIsAnError::FileSizeLimitIsAnError() {
    std::lock_guard<std::mutex> lock(fileSizeSignalMutex);
    if (fileSizeSignalWriters++ > 0) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &fileSizeSignalSaved);
}

detail::FileSizeLimitIsAnError::~FileSizeLimitIsAnError() {
    std::lock_guard<std::mutex> lock(fileSizeSignalMutex);
    if (--fileSizeSignalWriters > 0) return;
    ::sigaction(SIGXFSZ, &fileSizeSignalSaved, nullptr);
}

int detail::writeAll(int fd, std::string_view data) {
    // Past the file-size limit the write fails with EFBIG, this file's error,
    // rather than the signal's default ending the whole process.
    FileSizeLimitIsAnError limit;
    while (!data.empty()) {
        ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data.remove_prefix(static_cast<size_t>(written));
    }
    return 0;
}

std::string detail::temporaryBeside(const std::string& destination, std::string_view suffix, std::string& folder) {
    std::string name = path::lastComponent(destination);
    if (destination.empty() || name == "/" || name == "." || name == "..") {
        fail("write", destination, destination.empty() ? ENOENT : EISDIR);
    }
    folder = path::deletingLastComponent(destination);
    if (folder.empty()) folder = ".";
    // Keep the temporary's name within the file system's limit even when the
    // destination's name is near it. The cut is made before the extension,
    // which a cleaner reads to tell a writer's temporaries from the user's
    // files, and on a character boundary.
    size_t room = kMaxNameBytes - 1 - suffix.size();
    if (name.size() > room) {
        std::string ext = path::extension(name);
        size_t keep = ext.empty() || ext.size() + 1 >= room ? 0 : ext.size() + 1;
        size_t cut = room - keep;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name = name.substr(0, cut) + name.substr(name.size() - keep);
    }
    return path::join(folder, "." + name + std::string(suffix));
}

void detail::syncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

mode_t detail::processUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            char* end = nullptr;
            unsigned long value = std::strtoul(line.c_str() + 6, &end, 8);
            if (end != line.c_str() + 6) return static_cast<mode_t>(value & 0777);
        }
    }
    mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

} // namespace ostrel::platform
