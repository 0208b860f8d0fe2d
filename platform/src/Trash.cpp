// The Trash over GIO's g_file_trash, which writes the .trashinfo record and
// moves the item within its volume (a home-volume item into
// $XDG_DATA_HOME/Trash), so nothing is copied across volumes or deleted.
//
// GIO is loaded on the first move rather than linked: it brings a dozen
// libraries whose loading and relocation every start of every program would
// otherwise pay, though most runs never move anything to the Trash.
#include "OstrelPlatform/Trash.h"

#include <cerrno>

#include <dlfcn.h>
#include <gio/gio.h>

#include "OstrelPlatform/FileSystem.h"

namespace ostrel::platform {

namespace {

struct GIO {
    decltype(&g_file_new_for_path) newForPath = nullptr;
    decltype(&g_file_trash) trash = nullptr;
    decltype(&g_object_unref) unref = nullptr;
    decltype(&g_error_free) errorFree = nullptr;
    decltype(&g_io_error_quark) ioErrorQuark = nullptr;

    bool loaded() const { return newForPath && trash && unref && errorFree && ioErrorQuark; }

    // Nothing loaded when the library or one of its functions is missing.
    static const GIO& shared() {
        static const GIO gio = [] {
            GIO out;
            void* library = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr) return out;
            out.newForPath = reinterpret_cast<decltype(out.newForPath)>(::dlsym(library, "g_file_new_for_path"));
            out.trash = reinterpret_cast<decltype(out.trash)>(::dlsym(library, "g_file_trash"));
            out.unref = reinterpret_cast<decltype(out.unref)>(::dlsym(library, "g_object_unref"));
            out.errorFree = reinterpret_cast<decltype(out.errorFree)>(::dlsym(library, "g_error_free"));
            out.ioErrorQuark = reinterpret_cast<decltype(out.ioErrorQuark)>(::dlsym(library, "g_io_error_quark"));
            return out;
        }();
        return gio;
    }
};

int errnoFor(const GIO& gio, const GError* error) {
    if (error == nullptr || error->domain != gio.ioErrorQuark()) return 0;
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
    const GIO& gio = GIO::shared();
    if (!gio.loaded()) {
        throw FileError(path, ENOTSUP, "Could not move '" + path + "' to the Trash: the GIO library is not available");
    }
    GFile* file = gio.newForPath(path.c_str());
    GError* error = nullptr;
    const gboolean moved = gio.trash(file, nullptr, &error);
    gio.unref(file);
    if (moved) return;
    const int code = errnoFor(gio, error);
    std::string reason = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) gio.errorFree(error);
    throw FileError(path, code, "Could not move '" + path + "' to the Trash: " + reason);
}

} // namespace ostrel::platform
