// What the atomic file writes and the staged batch share.
#pragma once

#include <string>
#include <string_view>

#include <sys/types.h>

namespace ostrel::platform::detail {

// The process umask, read without changing it: from /proc/self/status rather
// than set and reset with umask(2), which would race with other threads
// creating files.
mode_t processUmask();

// Writes all of `data` to `fd`, again after an interrupted write: 0, or the
// errno of the failure.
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

} // namespace ostrel::platform::detail
