// What the atomic file writes and the staged batch share.
#pragma once

#include <string>
#include <string_view>

#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/OpenFolder.h"

#include <sys/types.h>

namespace ostrel::platform::detail {

// The process umask, read without changing it: from /proc/self/status rather
// than set and reset with umask(2), which would race with other threads
// creating files.
mode_t processUmask();

// While one lives, SIGXFSZ is ignored, so that a write past the process's
// file-size limit (ulimit -f, a service's limit) fails with EFBIG, as an
// error of that one file, instead of ending the process; the disposition
// the caller set comes back when the last one ends.
class FileSizeLimitIsAnError {
public:
    FileSizeLimitIsAnError();
    ~FileSizeLimitIsAnError();
    FileSizeLimitIsAnError(const FileSizeLimitIsAnError&) = delete;
    FileSizeLimitIsAnError& operator=(const FileSizeLimitIsAnError&) = delete;
};

// Writes all of `data` to `fd`, again after an interrupted write, with
// SIGXFSZ ignored (FileSizeLimitIsAnError): 0, or the errno of the failure
// (EFBIG past the file-size limit).
int writeAll(int fd, std::string_view data);

// The path of a hidden temporary beside `destination`: ".", the
// destination's name (cut so that the whole stays within the file system's
// limit) and `suffix`; `folder` gets the destination's folder. Throws
// FileError when `destination` names no file.
std::string temporaryBeside(const std::string& destination, std::string_view suffix, std::string& folder);

// Makes the renames into `folder` durable. The new contents are already in
// place when this runs, so a failure here is no reason to report a write as
// failed.
void syncFolder(const std::string& folder);

// The file `name` in the folder open at `folderFd`, read whole without
// following a link there: strict UTF-8, or the bytes as they are.
FileRead readFileAt(int folderFd, const std::string& name, size_t bound);
FileRead readBytesAt(int folderFd, const std::string& name, size_t bound);

// Calls the test hook (setReopenHookForTesting) with `path`, when one is set.
void beforeReopen(const std::string& path);
// Calls the test hook (setBeforeRenameHookForTesting) with `path`, when one is set.
void beforeRename(const std::string& path);

// The folder at `relative` below the folder open at `folderFd` (an O_PATH
// descriptor, or -errno), every component opened with no link followed and
// never above it; "" or "." is that folder itself.
int openFolderBeneath(int folderFd, std::string_view relative);

// Moves the item `name` of the folder open at `folderFd` to the Trash,
// recording it as coming from `folderPath` joined with `name` (Trash.cpp).
// Throws FileError.
void moveToTrashAt(int folderFd, const std::string& folderPath, const std::string& name);

} // namespace ostrel::platform::detail
