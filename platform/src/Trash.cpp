// The Trash after the freedesktop.org Trash specification, as GIO keeps it:
// an item on the home volume goes to $XDG_DATA_HOME/Trash, one elsewhere to
// its volume's "$topdir/.Trash/$uid" or "$topdir/.Trash-$uid"; each gets a
// .trashinfo record of where it came from and when, written first, and is
// then renamed within its volume, so nothing is copied or deleted.
//
// The move is a rename from the folder's descriptor, never by the item's
// path again: a caller that found the item below a folder it holds open
// moves that item, even when a folder on its path is swapped for a link
// meanwhile (GIO's g_file_trash takes only a path).
#include "OstrelPlatform/Trash.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileSystem_internal.h"
#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/Paths.h"

namespace ostrel::platform {

namespace {

// More same-named items than this in one Trash is taken for a fault.
constexpr int kMaxNameNumber = 10000;

[[noreturn]] void fail(const std::string& path, int code, const std::string& reason) {
    throw FileError(path, code, "Could not move '" + path + "' to the Trash: " + reason);
}

[[noreturn]] void failWith(const std::string& path, int code) { fail(path, code, std::strerror(code)); }

// A descriptor closed on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// The path as the record keeps it: every byte but the unreserved ones and
// "/" percent-escaped, as GIO escapes it.
std::string escaped(std::string_view path) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    return out;
}

// GIO's names for the k-th item of one name: "a.txt", "a.2.txt", "a.3.txt".
std::string numberedName(const std::string& name, int k) {
    if (k == 1) return name;
    const size_t dot = name.find('.', 1);
    if (dot == std::string::npos) return name + "." + std::to_string(k);
    return name.substr(0, dot) + "." + std::to_string(k) + name.substr(dot);
}

// Makes the folder `path` and its missing parents 0700; an existing folder is fine.
bool makeFolders(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    std::string prefix = path::isAbsolute(path) ? "/" : "";
    for (const std::string& piece : path::components(path)) {
        prefix = path::join(prefix, piece);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A Trash folder's "files" and "info", made when missing, opened without
// following a link; the Trash folder itself through a link only when
// `linkAllowed`.
struct TrashFolders {
    Descriptor files;
    Descriptor info;
    // What the record's Path is taken against: "" for the home Trash, which
    // keeps absolute paths, else the volume's top folder.
    std::string topFolder;
};

bool openTrash(const std::string& trashPath, TrashFolders& out, bool linkAllowed = false) {
    Descriptor trash(::open(trashPath.c_str(), O_PATH | O_DIRECTORY | (linkAllowed ? 0 : O_NOFOLLOW) | O_CLOEXEC));
    if (trash.get() < 0) return false;
    for (const char* part : {"files", "info"}) {
        if (::mkdirat(trash.get(), part, 0700) != 0 && errno != EEXIST) return false;
    }
    out.files.reset(::openat(trash.get(), "files", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    out.info.reset(::openat(trash.get(), "info", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return out.files.get() >= 0 && out.info.get() >= 0;
}

std::string dataHome() {
    const char* set = std::getenv("XDG_DATA_HOME");
    if (set != nullptr && set[0] == '/') return set;
    return path::join(path::homeDirectory(), ".local/share");
}

// The top folder of the volume holding `folder`: the last folder up from it
// on the same device.
std::string topFolderOf(const std::string& folder, dev_t device) {
    std::string top = path::resolvingSymlinks(path::absolute(folder));
    while (top != "/") {
        const std::string up = path::deletingLastComponent(top);
        struct stat st {};
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != device) break;
        top = up;
    }
    return top;
}

// A volume's own Trash: the shared "$topdir/.Trash/$uid" when the
// administrator made ".Trash" (a sticky folder, no link), else
// "$topdir/.Trash-$uid", which must be the user's own folder.
bool openVolumeTrash(const std::string& top, TrashFolders& out) {
    const std::string uid = std::to_string(::getuid());
    struct stat st {};
    const std::string shared = path::join(top, ".Trash");
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) {
        const std::string own = path::join(shared, uid);
        ::mkdir(own.c_str(), 0700);
        if (::lstat(own.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && openTrash(own, out))
            return true;
    }
    const std::string own = path::join(top, ".Trash-" + uid);
    ::mkdir(own.c_str(), 0700);
    return ::lstat(own.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && openTrash(own, out);
}

std::string deletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &local);
    return buffer;
}

// Writes the record `infoName` only when that name is free: 0, EEXIST, or the errno.
int writeRecord(int infoFd, const std::string& infoName, const std::string& record) {
    const int fd = ::openat(infoFd, infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int error = detail::writeAll(fd, record);
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) ::unlinkat(infoFd, infoName.c_str(), 0);
    return error;
}

// Renames without replacing what holds the new name: 0, EEXIST, or the errno.
int renameNoReplace(int fromFd, const std::string& from, int toFd, const std::string& to) {
    if (::renameat2(fromFd, from.c_str(), toFd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: the record's exclusive name already
    // claims the item's name, so only a stray item there is looked for.
    struct stat st {};
    if (::fstatat(toFd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return ::renameat(fromFd, from.c_str(), toFd, to.c_str()) == 0 ? 0 : errno;
}

// While one lives, this thread's stop signals (those an InterruptionGuard
// notes) wait: one that arrives between a record and its move takes effect
// once the record has its item or is gone again. A signal to the process
// may still reach another thread that does not hold them back.
class StopSignalsWait {
public:
    StopSignalsWait() {
        sigset_t stops;
        ::sigemptyset(&stops);
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaddset(&stops, signal);
        held_ = ::pthread_sigmask(SIG_BLOCK, &stops, &saved_) == 0;
    }
    ~StopSignalsWait() {
        if (held_) ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    StopSignalsWait(const StopSignalsWait&) = delete;
    StopSignalsWait& operator=(const StopSignalsWait&) = delete;

private:
    sigset_t saved_{};
    bool held_ = false;
};

} // namespace

namespace detail {

void moveToTrashAt(int folderFd, const std::string& folderPath, const std::string& name) {
    const std::string original = path::standardized(path::absolute(path::join(folderPath, name)));
    struct stat item {};
    if (::fstatat(folderFd, name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0) failWith(original, errno);

    TrashFolders trash;
    struct stat home {};
    const std::string homePath = path::homeDirectory();
    if (::stat(homePath.c_str(), &home) == 0 && home.st_dev == item.st_dev) {
        const std::string folder = path::join(dataHome(), "Trash");
        // The home Trash is the user's own: one the user moved elsewhere and
        // left a link to is followed, as the file manager follows it.
        if (!makeFolders(folder) || !openTrash(folder, trash, true)) failWith(original, errno != 0 ? errno : EACCES);
    } else {
        trash.topFolder = topFolderOf(folderPath, item.st_dev);
        if (!openVolumeTrash(trash.topFolder, trash)) fail(original, ENOTSUP, "no Trash on its volume");
    }

    std::string recorded = original;
    if (!trash.topFolder.empty()) {
        // A volume's Trash keeps paths relative to its top folder, which the
        // item's real path lies under.
        const std::string real = path::join(path::resolvingSymlinks(path::absolute(folderPath)), name);
        if (path::isInside(real, trash.topFolder) && real != trash.topFolder)
            recorded = trash.topFolder == "/" ? real.substr(1) : real.substr(trash.topFolder.size() + 1);
    }
    const std::string record = "[Trash Info]\nPath=" + escaped(recorded) + "\nDeletionDate=" + deletionDate() + "\n";

    for (int k = 1; k <= kMaxNameNumber; ++k) {
        const std::string trashName = numberedName(name, k);
        const std::string infoName = trashName + ".trashinfo";
        // A run stopped by a signal here must not leave a record of an item
        // that stayed where it was.
        const StopSignalsWait recordAndMove;
        int error = writeRecord(trash.info.get(), infoName, record);
        if (error == EEXIST) continue;
        if (error != 0) failWith(original, error);
        detail::beforeRename(original);
        error = renameNoReplace(folderFd, name, trash.files.get(), trashName);
        if (error == 0) return;
        ::unlinkat(trash.info.get(), infoName.c_str(), 0);
        if (error != EEXIST) failWith(original, error);
    }
    fail(original, EEXIST, "no free name in the Trash");
}

} // namespace detail

void moveToTrash(const std::string& path) {
    if (path.empty()) fail(path, ENOENT, "no such file");
    const std::string absolute = path::absolute(path);
    const std::string name = path::lastComponent(absolute);
    const std::string folder = path::deletingLastComponent(absolute);
    if (name.empty() || name == "/" || name == "." || name == "..") fail(path, EINVAL, "not an item in a folder");
    // The folder as the kernel finds it (the caller named the path); the
    // item itself is moved, a link as a link.
    Descriptor folderFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.get() < 0) failWith(path, errno);
    try {
        detail::moveToTrashAt(folderFd.get(), folder, name);
    } catch (const FileError& error) {
        // Named as the caller named it.
        throw FileError(path, error.code, error.what());
    }
}

} // namespace ostrel::platform
