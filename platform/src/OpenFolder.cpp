// Reads and moves below a folder held open by its descriptor. Each path is
// opened from that descriptor one component at a time with no link followed:
// by openat2 (RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS) when the kernel has it,
// which one probe finds out, else by a walk of O_NOFOLLOW opens.
#include "OstrelPlatform/OpenFolder.h"

#include "FileSystem_internal.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "OstrelPlatform/Paths.h"

namespace ostrel::platform {

namespace {

std::mutex hookMutex;
std::function<void(const std::string&)> reopenHook;
std::atomic<bool> hookSet{false};

// -1: not yet probed; 0: absent (or refused, as a sandbox's filter may); 1: there.
std::atomic<int> openat2State{-1};
std::atomic<bool> openat2Allowed{true};

bool haveOpenat2() {
    if (!openat2Allowed.load()) return false;
    int state = openat2State.load();
    if (state >= 0) return state == 1;
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    long fd = ::syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how);
    if (fd >= 0) ::close(static_cast<int>(fd));
    // Any answer but "no such call" (or a filter's refusal) shows the call is there.
    state = fd >= 0 || (errno != ENOSYS && errno != EPERM) ? 1 : 0;
    openat2State.store(state);
    return state == 1;
}

// The components of a relative path in order, each a view into it, with
// "." and the empty ones between doubled slashes passed over: nothing is
// copied, and a lookup that fails early has looked at its early pieces only.
struct ComponentCursor {
    std::string_view rest;
    bool next(std::string_view& piece) {
        while (!rest.empty()) {
            const size_t slash = rest.find('/');
            piece = rest.substr(0, slash);
            rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
            if (!piece.empty() && piece != ".") return true;
        }
        return false;
    }
};

// False for an absolute path, a "..", or a NUL, which would leave the
// folder or open something else.
bool staysBelow(std::string_view relative) {
    if (relative.empty()) return true;
    if (relative.front() == '/' || relative.find('\0') != std::string_view::npos) return false;
    ComponentCursor cursor{relative};
    std::string_view piece;
    while (cursor.next(piece))
        if (piece == "..") return false;
    return true;
}

// The kernel looks up no path of PATH_MAX bytes or more (ENAMETOOLONG,
// before it resolves a piece), trailing slashes aside, so neither is one
// here: the refusal costs what the kernel's would, whatever the length.
bool tooLongToLookUp(std::string_view path) {
    if (path.size() < PATH_MAX) return false;
    const size_t last = path.find_last_not_of('/');
    return last != std::string_view::npos && last + 1 >= PATH_MAX;
}

// The components joined by single slashes.
std::string joinedComponents(std::string_view relative) {
    std::string joined;
    joined.reserve(relative.size());
    ComponentCursor cursor{relative};
    std::string_view piece;
    while (cursor.next(piece)) {
        if (!joined.empty()) joined += '/';
        joined += piece;
    }
    return joined;
}

// Opens `relative` below `folderFd` with `flags` (O_CLOEXEC added, and
// O_NOFOLLOW for the last component): a descriptor, or -errno.
int openBeneath(int folderFd, std::string_view relative, int flags) {
    if (tooLongToLookUp(relative)) return -ENAMETOOLONG;
    if (!staysBelow(relative)) return -EXDEV;
    ComponentCursor cursor{relative};
    std::string_view piece;
    if (!cursor.next(piece)) {
        int fd = ::openat(folderFd, ".", flags | O_CLOEXEC);
        return fd >= 0 ? fd : -errno;
    }
    if (haveOpenat2()) {
        const std::string joined = joinedComponents(relative);
        open_how how{};
        // RESOLVE_NO_SYMLINKS refuses a link as the last component too
        // (ELOOP), as O_NOFOLLOW would, and without O_NOFOLLOW's ENOTDIR
        // for a link opened as a folder.
        how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        for (int attempt = 0;; ++attempt) {
            long fd = ::syscall(SYS_openat2, folderFd, joined.c_str(), &how, sizeof how);
            if (fd >= 0) return static_cast<int>(fd);
            // EAGAIN: a rename raced the lookup; asked again a few times.
            if (errno == EINTR || (errno == EAGAIN && attempt < 8)) continue;
            return -errno;
        }
    }
    int at = folderFd;
    int owned = -1;
    std::string name;
    for (;;) {
        std::string_view following;
        const bool last = !cursor.next(following);
        name.assign(piece);
        // O_NOFOLLOW on every component: a link anywhere is refused, not followed.
        int next = ::openat(at, name.c_str(),
                            last ? flags | O_CLOEXEC | O_NOFOLLOW : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int error = errno;
        // A link met on the way is refused as the kernel's own refusal
        // reads (ELOOP), not taken for a missing folder.
        struct stat st {};
        if (next < 0 && error == ENOTDIR && ::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode))
            error = ELOOP;
        if (owned >= 0) ::close(owned);
        if (next < 0) return -error;
        at = owned = next;
        if (last) return owned;
        piece = following;
    }
}

// Splits `relative` into its folder part, as written, and its last name,
// found from the end: 0, or the errno of a path that names no item below
// the folder (EXDEV) or one too long for the kernel to look up.
int splitLast(std::string_view relative, std::string_view& folder, std::string_view& name) {
    size_t end = relative.size();
    for (;;) {
        while (end > 0 && relative[end - 1] == '/') --end;
        const size_t slash = relative.substr(0, end).rfind('/');
        const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
        name = relative.substr(start, end - start);
        folder = relative.substr(0, start);
        if (name != "." || start == 0) break;
        end = start;
    }
    if (tooLongToLookUp(folder) || tooLongToLookUp(name)) return ENAMETOOLONG;
    if (name.empty() || name == "." || !staysBelow(relative)) return EXDEV;
    return 0;
}

FileRead failedRead(int error) {
    FileRead result;
    result.status = (error == ENOENT || error == ENOTDIR) ? FileRead::Status::missing : FileRead::Status::unreadable;
    return result;
}

// Reads `relative` below `folderFd`: the folder part opened beneath, then the
// file in it without following a link.
FileRead readBelow(int folderFd, const std::string& shown, std::string_view relative, bool utf8, size_t bound) {
    detail::beforeReopen(shown);
    std::string_view folder;
    std::string_view name;
    if (const int refused = splitLast(relative, folder, name)) return failedRead(refused);
    int parent = openBeneath(folderFd, folder, O_PATH | O_DIRECTORY);
    if (parent < 0) return failedRead(-parent);
    const std::string last(name);
    FileRead read = utf8 ? detail::readFileAt(parent, last, bound) : detail::readBytesAt(parent, last, bound);
    ::close(parent);
    return read;
}

std::string joinedShown(const std::string& folder, const std::string& relative) {
    return relative.empty() ? folder : path::join(folder, relative);
}

} // namespace

namespace detail {

void beforeReopen(const std::string& path) {
    if (!hookSet.load()) return;
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        hook = reopenHook;
    }
    if (hook) hook(path);
}

int openFolderBeneath(int folderFd, std::string_view relative) {
    return openBeneath(folderFd, relative, O_PATH | O_DIRECTORY);
}

} // namespace detail

void setReopenHookForTesting(std::function<void(const std::string& path)> hook) {
    std::lock_guard<std::mutex> lock(hookMutex);
    hookSet.store(static_cast<bool>(hook));
    reopenHook = std::move(hook);
}

void setOpenat2ForTesting(bool use) { openat2Allowed.store(use); }

OpenFolder OpenFolder::open(const std::string& path) {
    OpenFolder folder;
    folder.path_ = path;
    if (path.empty() || path.find('\0') != std::string::npos) {
        folder.error_ = ENOENT;
        return folder;
    }
    folder.fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd_ < 0) folder.error_ = errno;
    return folder;
}

OpenFolder OpenFolder::openNoLinks(const std::string& linkFreePath, const std::string& shownAs) {
    OpenFolder folder;
    folder.path_ = shownAs.empty() ? linkFreePath : shownAs;
    if (!path::isAbsolute(linkFreePath) || linkFreePath.find('\0') != std::string::npos) {
        folder.error_ = ENOENT;
        return folder;
    }
    int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        folder.error_ = errno;
        return folder;
    }
    const int fd = openBeneath(root, std::string_view(linkFreePath).substr(1), O_RDONLY | O_DIRECTORY);
    ::close(root);
    if (fd < 0) {
        folder.error_ = -fd;
    } else {
        folder.fd_ = fd;
    }
    return folder;
}

OpenFolder::OpenFolder(OpenFolder&& other) noexcept
    : fd_(other.fd_), error_(other.error_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        error_ = other.error_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

OpenFolder::~OpenFolder() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> OpenFolder::relativeOf(std::string_view inside) const {
    const std::string_view root = path_ == "/" ? std::string_view() : std::string_view(path_);
    if (inside.size() <= root.size() + 1 || inside.substr(0, root.size()) != root || inside[root.size()] != '/')
        return std::nullopt;
    return std::string(inside.substr(root.size() + 1));
}

FileRead OpenFolder::readBytes(const std::string& relative, size_t bound) const {
    if (fd_ < 0) return failedRead(error_);
    return readBelow(fd_, joinedShown(path_, relative), relative, false, bound);
}

FileRead OpenFolder::readUTF8(const std::string& relative, size_t bound) const {
    if (fd_ < 0) return failedRead(error_);
    return readBelow(fd_, joinedShown(path_, relative), relative, true, bound);
}

OpenFolder OpenFolder::folder(const std::string& relative) const {
    OpenFolder below;
    below.path_ = joinedShown(path_, relative);
    if (fd_ < 0) {
        below.error_ = error_;
        return below;
    }
    detail::beforeReopen(below.path_);
    const int fd = openBeneath(fd_, relative, O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        below.error_ = -fd;
    } else {
        below.fd_ = fd;
    }
    return below;
}

void OpenFolder::moveToTrash(const std::string& relative) const {
    const std::string shown = joinedShown(path_, relative);
    detail::beforeReopen(shown);
    std::string_view folder;
    std::string_view name;
    if (fd_ < 0) throw FileError(shown, error_, "Could not move '" + shown + "' to the Trash: folder not open");
    const int refused = splitLast(relative, folder, name);
    if (refused == EXDEV)
        throw FileError(shown, EXDEV, "Could not move '" + shown + "' to the Trash: not below its folder");
    const int parent = refused != 0 ? -refused : detail::openFolderBeneath(fd_, folder);
    if (parent < 0) {
        const int error = -parent;
        throw FileError(shown, error,
                        "Could not move '" + shown + "' to the Trash: " + std::string(std::strerror(error)));
    }
    try {
        detail::moveToTrashAt(parent, joinedShown(path_, joinedComponents(folder)), std::string(name));
    } catch (...) {
        ::close(parent);
        throw;
    }
    ::close(parent);
}

FileRead readUTF8NoLinks(const std::string& linkFreePath, size_t bound) {
    if (!path::isAbsolute(linkFreePath)) return failedRead(ENOENT);
    int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return failedRead(errno);
    FileRead read = readBelow(root, linkFreePath, std::string_view(linkFreePath).substr(1), true, bound);
    ::close(root);
    return read;
}

} // namespace ostrel::platform
