// The Trash over GIO's g_file_trash, which writes the .trashinfo record and
// moves the item within its volume (a home-volume item into
// $XDG_DATA_HOME/Trash), so nothing is copied across volumes or deleted.
#include "OstrelPlatform/Trash.h"

#include <cerrno>

#include <gio/gio.h>

#include "OstrelPlatform/FileSystem.h"

namespace ostrel::platform {

namespace {

int errnoFor(const GError* error) {
    if (error == nullptr || error->domain != G_IO_ERROR) return 0;
    switch (error->code) {
        case G_IO_ERROR_NOT_FOUND: return ENOENT;
        case G_IO_ERROR_PERMISSION_DENIED: return EACCES;
        case G_IO_ERROR_NOT_SUPPORTED: return ENOTSUP;
        case G_IO_ERROR_NO_SPACE: return ENOSPC;
        default: return EIO;
    }
}

} // namespace

void moveToTrash(const std::string& path) {
    if (path.empty()) throw FileError(path, ENOENT, "Could not move '' to the Trash: no such file");
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    const gboolean moved = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (moved) return;
    const int code = errnoFor(error);
    std::string reason = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    throw FileError(path, code, "Could not move '" + path + "' to the Trash: " + reason);
}

} // namespace ostrel::platform
