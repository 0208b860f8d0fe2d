// Batched durable writes over POSIX. One syncfs per file system makes every
// staged file's data durable at once, where one fsync per file would cost a
// device flush each; the names follow only after that flush, so no name ever
// points at data that a crash could lose. syncfs also reports write-back
// errors of other programs' files on the same file system, so a failed one is
// followed by an fdatasync of each of the batch's own files, which tells
// whose data did not reach the disk.
#include "OstrelPlatform/StagedWrites.h"

#include "FileSystem_internal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "OstrelPlatform/Paths.h"

namespace ostrel::platform {

namespace {

// A temporary is ".", the destination's name, this marker, the writer's
// process id, "-" and six characters that mkostemp fills in.
constexpr std::string_view kTemporaryMarker = ".staged-";
constexpr size_t kUniqueChars = 6;

std::string describe(int code) { return std::error_code(code, std::generic_category()).message(); }

std::string writeFailure(const std::string& path, int code) {
    return "Could not write '" + path + "': " + describe(code);
}

[[noreturn]] void fail(const std::string& path, int code) { throw FileError(path, code, writeFailure(path, code)); }

// Opens `path` and runs `sync` on it: 0, or the errno of the failure.
int syncOpened(const std::string& path, int flags, int (*sync)(int)) {
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) return errno;
    int error = sync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

bool isUniqueChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

} // namespace

// ---- The file manager's steps over POSIX -----------------------------------------------------

void FileManager::writeStaged(std::string& temporary, const std::string& destination, std::string_view data,
                              unsigned mode) const {
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) fail(destination, errno);
    int error = detail::writeAll(fd, data);
    if (error == 0 && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        fail(destination, error);
    }
}

int FileManager::flushFileSystem(const std::string& folder) const {
    return syncOpened(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, ::syncfs);
}

int FileManager::flushFile(const std::string& path) const {
    return syncOpened(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW, ::fdatasync);
}

int FileManager::renameStaged(const std::string& from, const std::string& to, bool replace) const {
    if (replace) return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int error = errno;
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return error;
    // No atomic no-replace rename on this file system: a hard link gives the
    // same guarantee, and the temporary's name goes after.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

void FileManager::removeStaged(const std::string& temporary) const noexcept { ::unlink(temporary.c_str()); }

// ---- The batch -------------------------------------------------------------------------------

StagedWrites::StagedWrites() : StagedWrites(FileManager::defaultManager()) {}

StagedWrites::StagedWrites(Flush flush) : StagedWrites(FileManager::defaultManager(), flush) {}

StagedWrites::StagedWrites(const FileManager& files, Flush flush)
    : fileManager_(files), mode_(0644 & ~detail::processUmask()), flush_(flush) {}

StagedWrites::~StagedWrites() {
    for (size_t i = 0; i < files_.size(); ++i) discard(i);
}

size_t StagedWrites::stage(const std::string& destination, std::string_view data) {
    return stage(destination, data, false);
}

size_t StagedWrites::stageReplacing(const std::string& destination, std::string_view data) {
    return stage(destination, data, true);
}

size_t StagedWrites::stage(const std::string& destination, std::string_view data, bool replaces) {
    const std::string suffix =
        std::string(kTemporaryMarker) + std::to_string(::getpid()) + "-" + std::string(kUniqueChars, 'X');
    std::string folder;
    std::string temporary = detail::temporaryBeside(destination, suffix, folder);
    if (std::none_of(folderLocks_.begin(), folderLocks_.end(), [&](const auto& held) { return held.first == folder; }))
        folderLocks_.emplace_back(folder, FolderLock::shared(folder));

    mode_t mode = static_cast<mode_t>(mode_);
    struct stat existing {};
    if (replaces && ::lstat(destination.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        mode = existing.st_mode & 07777;
    fileManager_.writeStaged(temporary, destination, data, mode);
    if (flush_ == Flush::eachFile) {
        if (int error = fileManager_.flushFile(temporary); error != 0) {
            fileManager_.removeStaged(temporary);
            fail(destination, error);
        }
    }
    files_.push_back(File{destination, std::move(temporary), std::move(folder), replaces});
    return files_.size() - 1;
}

void StagedWrites::discard(size_t index) {
    File& file = files_[index];
    if (!file.temporary.empty()) fileManager_.removeStaged(file.temporary);
    file.temporary.clear();
}

std::vector<StagedWrites::Published> StagedWrites::flush() {
    std::vector<Published> results(files_.size());
    if (flush_ == Flush::eachFile) return results;    // every file was flushed when staged
    std::vector<std::pair<dev_t, int>> devices;       // each file system's flush result
    std::vector<std::pair<std::string, int>> folders; // a batch mostly writes into one folder
    for (size_t i = 0; i < files_.size(); ++i) {
        File& file = files_[i];
        if (file.temporary.empty()) continue;
        auto folder =
            std::find_if(folders.begin(), folders.end(), [&](const auto& f) { return f.first == file.folder; });
        if (folder == folders.end()) {
            int error = 0;
            struct stat st {};
            if (::stat(file.folder.c_str(), &st) != 0) {
                error = errno;
            } else if (auto device = std::find_if(devices.begin(), devices.end(),
                                                  [&](const auto& d) { return d.first == st.st_dev; });
                       device != devices.end()) {
                error = device->second;
            } else {
                error = fileManager_.flushFileSystem(file.folder);
                devices.emplace_back(st.st_dev, error);
            }
            folders.emplace_back(file.folder, error);
            folder = folders.end() - 1;
        }
        if (folder->second == 0) continue;
        if (int error = fileManager_.flushFile(file.temporary); error != 0) {
            results[i].status = Published::Status::failed;
            results[i].reason = writeFailure(file.destination, error);
            discard(i);
        }
    }
    return results;
}

StagedWrites::Published StagedWrites::rename(size_t index) {
    File& file = files_[index];
    Published result;
    int error = fileManager_.renameStaged(file.temporary, file.destination, file.replaces);
    if (error == 0) {
        file.temporary.clear();
        result.status = Published::Status::published;
        if (std::find(touchedFolders_.begin(), touchedFolders_.end(), file.folder) == touchedFolders_.end())
            touchedFolders_.push_back(file.folder);
    } else if (error == EEXIST && !file.replaces) {
        result.status = Published::Status::existed;
    } else {
        result.status = Published::Status::failed;
        result.reason = writeFailure(file.destination, error);
    }
    return result;
}

void StagedWrites::syncFolders() {
    // The renames themselves become durable; the data already is, so a
    // failure here is no reason to report a file as unwritten.
    for (const std::string& folder : touchedFolders_) detail::syncFolder(folder);
    touchedFolders_.clear();
}

std::optional<long> StagedWrites::writerOf(std::string_view name) {
    if (name.size() < 2 || name[0] != '.') return std::nullopt;
    size_t marker = name.rfind(kTemporaryMarker);
    if (marker == std::string_view::npos || marker == 0) return std::nullopt;
    // What lies between the leading "." and the marker is the destination's
    // name, which a writer never has empty, "." or "..".
    std::string_view destination = name.substr(1, marker - 1);
    if (destination.empty() || destination == "." || destination == "..") return std::nullopt;
    std::string_view rest = name.substr(marker + kTemporaryMarker.size());
    size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 10) return std::nullopt;
    std::string_view unique = rest.substr(dash + 1);
    if (unique.size() != kUniqueChars || !std::all_of(unique.begin(), unique.end(), isUniqueChar)) return std::nullopt;
    // A process id is written without leading zeros.
    if (rest[0] == '0') return std::nullopt;
    long pid = 0;
    for (char c : rest.substr(0, dash)) {
        if (c < '0' || c > '9') return std::nullopt;
        pid = pid * 10 + (c - '0');
    }
    if (pid <= 0 || pid > INT_MAX) return std::nullopt;
    return pid;
}

size_t StagedWrites::removeAbandoned(const std::string& folder, const FileManager& files) {
    // A process id proves nothing here: a writer in another pid namespace is
    // invisible to kill(), and a dead writer's id may belong to another
    // process by now. The folder lock is the same in every namespace and
    // goes with its holder, and the directory is listed only once it is held.
    FolderLock alone = FolderLock::tryExclusive(folder);
    if (!alone.isHeld()) return 0;
    size_t removed = 0;
    for (const std::string& name : files.contentsOfDirectory(folder)) {
        std::optional<long> writer = writerOf(name);
        if (!writer || *writer == ::getpid()) continue;
        files.removeStaged(path::join(folder, name));
        ++removed;
    }
    return removed;
}

} // namespace ostrel::platform
