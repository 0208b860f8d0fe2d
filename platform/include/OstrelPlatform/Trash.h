// Moving files to the user's Trash, following the freedesktop.org Trash
// specification as GIO keeps it: the item goes to $XDG_DATA_HOME/Trash (or
// the Trash of its own volume) with a .trashinfo record, and is never
// deleted. OpenFolder::moveToTrash (FileSystem.h) moves an item found below
// a folder held open.
#pragma once

#include <string>

namespace ostrel::platform {

// Moves the file, link or folder at `path` to the Trash. Throws FileError
// (from FileSystem.h) when it cannot be moved: missing, no permission, or no
// Trash on its volume. HOME and XDG_DATA_HOME are read at each move. The
// folder is found by `path` (links followed: the caller named it); the item
// itself, a link too, is renamed from that folder's descriptor.
void moveToTrash(const std::string& path);

} // namespace ostrel::platform
