// Moving files to the user's Trash, following the freedesktop.org Trash
// specification through GIO: the item goes to $XDG_DATA_HOME/Trash (or the
// Trash of its own volume) with a .trashinfo record, and is never deleted.
#pragma once

#include <string>

namespace ostrel::platform {

// Moves the file, link or folder at `path` to the Trash. Throws FileError
// (from FileSystem.h) when it cannot be moved: missing, no permission, or no
// Trash on its volume. Note that GIO reads HOME and XDG_DATA_HOME once per
// process, on first use.
void moveToTrash(const std::string& path);

} // namespace ostrel::platform
