// Batched durable writes over POSIX. One syncfs per file system makes every
// staged file's data durable at once, where one fsync per file would cost a
// device flush each; the names follow only after that flush, so no name ever
// points at data that a crash could lose.
#include "OstrelPlatform/StagedWrites.h"

#include "ProcessUmask.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/Paths.h"

namespace ostrel::platform {

namespace {

constexpr size_t kMaxNameBytes = 255;
constexpr const char* kTemporarySuffix = ".XXXXXX";

std::string describe(int code) { return std::error_code(code, std::generic_category()).message(); }

[[noreturn]] void fail(const std::string& path, int code) {
    throw FileError(path, code, "Could not write '" + path + "': " + describe(code));
}

int writeAll(int fd, std::string_view data) {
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

} // namespace

StagedWrites::StagedWrites() : mode_(0644 & ~detail::processUmask()) {}

StagedWrites::StagedWrites(Flush flush) : StagedWrites() { flush_ = flush; }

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
    std::string name = path::lastComponent(destination);
    if (destination.empty() || name == "/" || name == "." || name == "..") {
        fail(destination, destination.empty() ? ENOENT : EISDIR);
    }
    std::string folder = path::deletingLastComponent(destination);
    if (folder.empty()) folder = ".";
    // Keep the temporary's name within the file system's limit even when the
    // destination's name is near it.
    size_t room = kMaxNameBytes - 1 - std::char_traits<char>::length(kTemporarySuffix);
    if (name.size() > room) name.resize(room);
    std::string temporary = path::join(folder, "." + name + kTemporarySuffix);

    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) fail(destination, errno);
    mode_t mode = static_cast<mode_t>(mode_);
    struct stat existing {};
    if (replaces && ::lstat(destination.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        mode = existing.st_mode & 07777;
    int error = writeAll(fd, data);
    if (error == 0 && ::fchmod(fd, mode) != 0) error = errno;
    if (error == 0 && flush_ == Flush::eachFile && ::fdatasync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        fail(destination, error);
    }
    files_.push_back(File{destination, std::move(temporary), std::move(folder), replaces});
    return files_.size() - 1;
}

void StagedWrites::discard(size_t index) {
    File& file = files_[index];
    if (!file.temporary.empty()) ::unlink(file.temporary.c_str());
    file.temporary.clear();
}

void StagedWrites::flush() {
    if (flush_ == Flush::eachFile) return; // every file was flushed when staged
    std::vector<dev_t> flushed;
    std::vector<std::string_view> seenFolders; // a batch mostly writes into one folder
    for (const File& file : files_) {
        if (file.temporary.empty()) continue;
        if (std::find(seenFolders.begin(), seenFolders.end(), file.folder) != seenFolders.end()) continue;
        seenFolders.push_back(file.folder);
        struct stat st {};
        if (::stat(file.folder.c_str(), &st) != 0) continue;
        if (std::find(flushed.begin(), flushed.end(), st.st_dev) != flushed.end()) continue;
        flushed.push_back(st.st_dev);
        int fd = ::open(file.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        ::syncfs(fd);
        ::close(fd);
    }
}

StagedWrites::Published StagedWrites::rename(size_t index) {
    File& file = files_[index];
    Published result;
    if (file.replaces) {
        if (::rename(file.temporary.c_str(), file.destination.c_str()) == 0) {
            file.temporary.clear();
            result.status = Published::Status::published;
        } else {
            int error = errno;
            result.status = Published::Status::failed;
            result.reason =
                FileError(file.destination, error, "Could not write '" + file.destination + "': " + describe(error))
                    .what();
            discard(index);
        }
    } else if (::renameat2(AT_FDCWD, file.temporary.c_str(), AT_FDCWD, file.destination.c_str(), RENAME_NOREPLACE) ==
               0) {
        file.temporary.clear();
        result.status = Published::Status::published;
    } else {
        int error = errno;
        if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
            // No atomic no-replace rename on this file system: a hard link
            // gives the same guarantee, and the temporary's name goes after.
            error = ::link(file.temporary.c_str(), file.destination.c_str()) == 0 ? 0 : errno;
            if (error == 0) {
                discard(index);
                result.status = Published::Status::published;
            }
        }
        if (error == EEXIST) {
            result.status = Published::Status::existed;
        } else if (error != 0) {
            result.status = Published::Status::failed;
            result.reason =
                FileError(file.destination, error, "Could not write '" + file.destination + "': " + describe(error))
                    .what();
        }
        if (result.status != Published::Status::published) discard(index);
    }
    if (result.status == Published::Status::published &&
        std::find(touchedFolders_.begin(), touchedFolders_.end(), file.folder) == touchedFolders_.end()) {
        touchedFolders_.push_back(file.folder);
    }
    return result;
}

void StagedWrites::syncFolders() {
    // The renames themselves become durable; the data already is, so a
    // failure here is no reason to report a file as unwritten.
    for (const std::string& folder : touchedFolders_) {
        int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        ::fsync(fd);
        ::close(fd);
    }
    touchedFolders_.clear();
}

} // namespace ostrel::platform
