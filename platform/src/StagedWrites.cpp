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
#include <ctime>
#include <system_error>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "OstrelPlatform/Paths.h"

namespace ostrel::platform {

namespace {

// A temporary is ".", the destination's name, this marker, the writer's
// process id, "-" and six letters or digits chosen at random.
constexpr std::string_view kTemporaryMarker = ".staged-";
constexpr size_t kUniqueChars = 6;

std::string describe(int code) { return std::error_code(code, std::generic_category()).message(); }

std::string writeFailure(const std::string& path, int code) {
    return "Could not write '" + path + "': " + describe(code);
}

[[noreturn]] void fail(const std::string& path, int code) { throw FileError(path, code, writeFailure(path, code)); }

bool isUniqueChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Fills the last six characters of `name` with random letters and digits.
void fillUnique(std::string& name) {
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kUniqueChars];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet (early boot): any spread will do, O_EXCL keeps it safe.
        static unsigned long counter = 0;
        unsigned long seed = static_cast<unsigned long>(::getpid()) * 2654435761u ^
                             static_cast<unsigned long>(std::time(nullptr)) ^ ++counter * 40503u;
        for (unsigned char& byte : bytes) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            byte = static_cast<unsigned char>(seed >> 33);
        }
    }
    for (size_t i = 0; i < kUniqueChars; ++i)
        name[name.size() - kUniqueChars + i] = alphabet[bytes[i] % alphabet.size()];
}

// The destination's name in a temporary's name: what lies between the
// leading "." and the last marker; nullopt when the name is no temporary.
std::optional<std::string_view> destinationOf(std::string_view name) {
    if (!StagedWrites::writerOf(name)) return std::nullopt;
    return name.substr(1, name.rfind(kTemporaryMarker) - 1);
}

} // namespace

// ---- The file manager's steps over POSIX -----------------------------------------------------

void FileManager::writeStaged(const StagingFolder& folder, std::string& name, const std::string& destination,
                              std::string_view data, unsigned mode) const {
    if (folder.fd < 0) fail(destination, folder.openError != 0 ? folder.openError : EBADF);
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        fillUnique(name);
        fd = ::openat(folder.fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST && errno != EINTR) break;
    }
    if (fd < 0) fail(destination, errno);
    int error = detail::writeAll(fd, data);
    if (error == 0 && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlinkat(folder.fd, name.c_str(), 0);
        fail(destination, error);
    }
}

int FileManager::flushFileSystem(const StagingFolder& folder) const {
    if (folder.fd < 0) return folder.openError != 0 ? folder.openError : EBADF;
    return ::syncfs(folder.fd) == 0 ? 0 : errno;
}

int FileManager::flushFile(const StagingFolder& folder, const std::string& name) const {
    int fd = ::openat(folder.fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno;
    int error = ::fdatasync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

int FileManager::renameStaged(const StagingFolder& folder, const std::string& from, const std::string& to,
                              bool replace) const {
    const int at = folder.fd;
    if (replace) return ::renameat(at, from.c_str(), at, to.c_str()) == 0 ? 0 : errno;
    if (::renameat2(at, from.c_str(), at, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int error = errno;
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return error;
    // No atomic no-replace rename on this file system: a hard link gives the
    // same guarantee, and the temporary's name goes after.
    if (::linkat(at, from.c_str(), at, to.c_str(), 0) != 0) return errno;
    ::unlinkat(at, from.c_str(), 0);
    return 0;
}

void FileManager::removeStaged(const StagingFolder& folder, const std::string& name) const noexcept {
    ::unlinkat(folder.fd, name.c_str(), 0);
}

// ---- The batch -------------------------------------------------------------------------------

// One folder the batch writes into: held shared through the lock's own
// descriptor, or, where no lock can be had, through a descriptor of its own.
struct StagedWrites::Folder {
    FolderLock lock;
    int ownFd = -1;
    StagingFolder at;
    Folder() = default;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() {
        if (ownFd >= 0) ::close(ownFd);
    }
};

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

size_t StagedWrites::folderFor(const std::string& path) {
    for (size_t i = 0; i < folders_.size(); ++i)
        if (folders_[i]->at.path == path) return i;
    auto folder = std::make_unique<Folder>();
    folder->at.path = path;
    folder->lock = FolderLock::shared(path);
    if (folder->lock.isHeld()) {
        folder->at.fd = folder->lock.descriptor();
    } else {
        folder->ownFd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folder->at.fd = folder->ownFd;
        if (folder->ownFd < 0) folder->at.openError = errno;
    }
    folders_.push_back(std::move(folder));
    return folders_.size() - 1;
}

const StagingFolder& StagedWrites::at(const File& file) const { return folders_[file.folder]->at; }

size_t StagedWrites::stage(const std::string& destination, std::string_view data, bool replaces) {
    const std::string suffix =
        std::string(kTemporaryMarker) + std::to_string(::getpid()) + "-" + std::string(kUniqueChars, 'X');
    std::string folderPath;
    std::string temporary = detail::temporaryBeside(destination, suffix, folderPath);
    const size_t folder = folderFor(folderPath);
    const StagingFolder& in = folders_[folder]->at;
    std::string name = path::lastComponent(destination);
    std::string temporaryName = path::lastComponent(temporary);

    mode_t mode = static_cast<mode_t>(mode_);
    struct stat existing {};
    if (replaces && in.fd >= 0 && ::fstatat(in.fd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(existing.st_mode))
        mode = existing.st_mode & 07777;
    fileManager_.writeStaged(in, temporaryName, destination, data, mode);
    temporary = path::join(folderPath, temporaryName);
    if (flush_ == Flush::eachFile) {
        if (int error = fileManager_.flushFile(in, temporaryName); error != 0) {
            fileManager_.removeStaged(in, temporaryName);
            fail(destination, error);
        }
    }
    files_.push_back(
        File{destination, std::move(name), std::move(temporary), std::move(temporaryName), folder, replaces});
    return files_.size() - 1;
}

void StagedWrites::discard(size_t index) {
    File& file = files_[index];
    if (!file.temporary.empty()) fileManager_.removeStaged(at(file), file.temporaryName);
    file.temporary.clear();
}

void StagedWrites::retarget(size_t index, std::string destination) {
    File& file = files_[index];
    file.name = path::lastComponent(destination);
    file.destination = std::move(destination);
}

std::vector<StagedWrites::Published> StagedWrites::flush() {
    std::vector<Published> results(files_.size());
    if (flush_ == Flush::eachFile) return results; // every file was flushed when staged
    std::vector<std::pair<dev_t, int>> devices;    // each file system's flush result
    std::vector<std::optional<int>> folders(folders_.size());
    for (size_t i = 0; i < files_.size(); ++i) {
        File& file = files_[i];
        if (file.temporary.empty()) continue;
        std::optional<int>& folderError = folders[file.folder];
        if (!folderError) {
            const StagingFolder& in = at(file);
            struct stat st {};
            if (in.fd < 0 || ::fstat(in.fd, &st) != 0) {
                // The seam decides (a file manager that keeps its files elsewhere).
                folderError = fileManager_.flushFileSystem(in);
            } else if (auto device = std::find_if(devices.begin(), devices.end(),
                                                  [&](const auto& d) { return d.first == st.st_dev; });
                       device != devices.end()) {
                folderError = device->second;
            } else {
                folderError = fileManager_.flushFileSystem(in);
                devices.emplace_back(st.st_dev, *folderError);
            }
        }
        if (*folderError == 0) continue;
        if (int error = fileManager_.flushFile(at(file), file.temporaryName); error != 0) {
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
    int error = fileManager_.renameStaged(at(file), file.temporaryName, file.name, file.replaces);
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
    for (size_t folder : touchedFolders_)
        if (folders_[folder]->at.fd >= 0) ::fsync(folders_[folder]->at.fd);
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

size_t StagedWrites::removeAbandonedWhere(const std::string& folder, const FileManager& files,
                                          const std::function<bool(std::string_view destination)>& ours) {
    // A process id proves nothing here: a writer in another pid namespace is
    // invisible to kill(), and a dead writer's id may belong to another
    // process by now. The folder lock is the same in every namespace and
    // goes with its holder, and the directory is listed only once it is held.
    // Every removal goes through the held descriptor: a name listed in a
    // folder that took the path meanwhile is removed, if at all, only from
    // the held one, where no live writer has a temporary.
    FolderLock alone = FolderLock::tryExclusive(folder);
    if (!alone.isHeld()) return 0;
    const StagingFolder held{alone.descriptor(), folder, 0};
    size_t removed = 0;
    for (const std::string& name : files.contentsOfDirectory(folder)) {
        std::optional<long> writer = writerOf(name);
        if (!writer || *writer == ::getpid()) continue;
        if (!ours(*destinationOf(name))) continue;
        files.removeStaged(held, name);
        ++removed;
    }
    return removed;
}

size_t StagedWrites::removeAbandoned(const std::string& folder, std::string_view extension, const FileManager& files) {
    return removeAbandonedWhere(folder, files, [&](std::string_view destination) {
        // The destination's own name: a temporary cut to the name limit
        // keeps the extension (temporaryBeside), so it is still known.
        return destination.size() > extension.size() + 1 && destination.ends_with(extension) &&
               destination[destination.size() - extension.size() - 1] == '.';
    });
}

size_t StagedWrites::removeAbandoned(const std::string& folder, const FileManager& files) {
    return removeAbandonedWhere(folder, files, [](std::string_view) { return true; });
}

} // namespace ostrel::platform
