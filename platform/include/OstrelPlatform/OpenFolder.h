// A folder held open by its descriptor, and the reads and moves below it
// that never follow a link: what a caller listed or checked in a folder is
// then read or moved from that very folder, not found again by its path.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "OstrelPlatform/FileSystem.h"

namespace ostrel::platform {

// A folder held open by its descriptor, so that what a caller listed or
// checked in it is later read or moved from that very folder rather than
// found again by its whole path: a folder below swapped for a link in
// between is then refused, never followed out. Every path given to it is
// relative and is opened one component at a time with no link followed at
// any of them (openat2 with RESOLVE_BENEATH and RESOLVE_NO_SYMLINKS where
// the kernel has it, else each component O_NOFOLLOW); "..", an absolute
// path and a link anywhere on the way are refused, and so is a folder part
// or name of PATH_MAX bytes or more, at once, as the kernel refuses such a
// path (ENAMETOOLONG) whichever way it is opened. A caller that allows a
// link inside the folder resolves it and checks its target first, then
// opens the target's link-free path.
class OpenFolder {
public:
    OpenFolder() = default;
    // `path` as the kernel resolves it, links followed: the caller named it.
    // Not open (error() set) when it is no folder that can be read.
    static OpenFolder open(const std::string& path);
    // A link-free absolute path (as path::resolvingSymlinks gives it) opened
    // with no link followed at any component, named `shownAs` (default: the
    // path itself) in the paths it gives out.
    static OpenFolder openNoLinks(const std::string& linkFreePath, const std::string& shownAs = {});
    OpenFolder(OpenFolder&& other) noexcept;
    OpenFolder& operator=(OpenFolder&& other) noexcept;
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    ~OpenFolder();

    bool isOpen() const { return fd_ >= 0; }
    // The errno of a failed open; 0 when open.
    int error() const { return error_; }
    int fd() const { return fd_; }
    // The path it was opened by (or shown as).
    const std::string& path() const { return path_; }
    // The part of `inside` below path(): nullopt unless `inside` is path()
    // joined with at least one more component.
    std::optional<std::string> relativeOf(std::string_view inside) const;

    // The whole file at `relative` (readWholeFile's rules: a regular file
    // only, never waiting for a writer, none larger than `bound` bytes). A
    // refused link is unreadable.
    FileRead readBytes(const std::string& relative, size_t bound) const;
    // Strict UTF-8, as FileManager::readUTF8.
    FileRead readUTF8(const std::string& relative, size_t bound) const;
    // The folder at `relative`, opened the same way.
    OpenFolder folder(const std::string& relative) const;
    // Moves the item at `relative` to the Trash (see Trash.h), recorded as
    // coming from path() joined with `relative`. Throws FileError.
    void moveToTrash(const std::string& relative) const;

private:
    int fd_ = -1;
    int error_ = 0;
    std::string path_;
};

// The file at a link-free absolute path, read with no link followed at any
// component: for a path a caller resolved and checked to lie inside a
// folder, so that a folder swapped for a link after the check is refused
// rather than followed out of it. Strict UTF-8, none larger than `bound`.
FileRead readUTF8NoLinks(const std::string& linkFreePath, size_t bound);

// walkEach over a folder already open: the walk paths begin with its path(),
// and a folder below that cannot be opened is told to `unreadable` with the
// errno, then passed over.
void walkEach(const OpenFolder& folder, const std::function<void(const WalkVisit&)>& visit,
              const std::function<void(const std::string& path, int error)>& unreadable = {});

// For tests only: called with the path about to be opened after a caller
// checked it (each read, open or move of an OpenFolder, readUTF8NoLinks,
// FileManager::readUTF8NoFollow), so that a test swaps a folder for a link
// at exactly that moment, or removes a file to make its move fail. Unset by
// default.
void setReopenHookForTesting(std::function<void(const std::string& path)> hook);
// For tests only: called with the path of what is about to take another
// name, just before it does: the temporary of an atomic write
// (FileManager::writeAtomically and its kin) once it is filled, and an item
// moved to the Trash once its record is written, so that a test can stop or
// signal the process at that moment. Unset by default.
void setBeforeRenameHookForTesting(std::function<void(const std::string& path)> hook);
// For tests only: false makes every descriptor-relative open take the
// component-by-component way, as on a kernel without openat2.
void setOpenat2ForTesting(bool use);

} // namespace ostrel::platform
