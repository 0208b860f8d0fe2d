// The file system seam: a FileManager interface with a default instance over
// POSIX, which tests replace to inject failures. Every write is atomic.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelPlatform/ReadBounds.h"
#include "OstrelPlatform/Time.h"
#include "OstrelPlatform/Trash.h"

namespace ostrel::platform {

class FileError : public std::runtime_error {
public:
    FileError(std::string path, int code, const std::string& message)
        : std::runtime_error(message), path(std::move(path)), code(code) {}
    std::string path;
    int code; // errno value, 0 when none applies
};

// The outcome of reading a whole file. `missing` is only "no such file";
// every other failure (permission, I/O, a folder, a file larger than the
// read's bound) is `unreadable`.
struct [[nodiscard]] FileRead {
    enum class Status { ok, missing, unreadable, invalidUTF8 };
    Status status = Status::missing;
    std::string contents;
    // Unreadable because the file holds more than the read's bound: it was
    // passed over without its contents being read (or, for a file that
    // reports no size or grew, once the bound was passed).
    bool tooLarge = false;
    bool ok() const { return status == Status::ok; }
};

struct WalkEntry {
    std::string path; // root joined with the relative path
    bool isDirectory = false;
    bool isSymlink = false;
    bool operator==(const WalkEntry&) const = default;
};

// A folder that a batch of new files (StagedWrites.h) writes into, as the
// batch opened it: its descriptor (-1 when it could not be opened, with that
// errno in `openError`) and the path it was opened by, which names it in
// messages and to file managers that keep their files elsewhere.
struct StagingFolder {
    int fd = -1;
    std::string path;
    int openError = 0;
};

class FileManager {
public:
    virtual ~FileManager() = default;

    // The process-wide instance over the real file system.
    static FileManager& defaultManager();

    // Both follow symbolic links.
    virtual bool exists(const std::string& path) const;
    virtual bool isDirectory(const std::string& path) const;
    virtual bool isRegularFile(const std::string& path) const;
    virtual bool isSymlink(const std::string& path) const;
    virtual std::optional<Instant> modificationDate(const std::string& path) const;

    // Creates the folder and missing parents; an existing folder is fine.
    // Throws FileError.
    virtual void createDirectories(const std::string& path) const;

    // Every entry below `root`, depth first, in no promised order. Names that
    // begin with "." are skipped with everything below them; links to folders
    // are listed but not followed; unreadable folders are passed over; an
    // unreadable or missing root gives nothing.
    virtual std::vector<WalkEntry> walk(const std::string& root) const;
    // The entries directly inside a folder (hidden ones included), names only.
    virtual std::vector<std::string> contentsOfDirectory(const std::string& path) const;

    // Whole-file reads. Each takes at most `bound` bytes (one of the purposes
    // of ReadBounds.h): a larger file is unreadable and `tooLarge`, and its
    // size, taken before any byte is read, keeps it from costing memory.
    virtual FileRead readBytes(const std::string& path, size_t bound) const;
    // Strict UTF-8: invalid bytes give Status::invalidUTF8 and no contents.
    virtual FileRead readUTF8(const std::string& path, size_t bound) const;
    // readUTF8 that refuses a symbolic link as the last component
    // (unreadable), for paths already resolved and checked by the caller.
    virtual FileRead readUTF8NoFollow(const std::string& path, size_t bound) const;
    // readUTF8 that also reads a pipe to its end ("/dev/stdin" on a pipe, a
    // process substitution, a named FIFO), for a file the user names to be
    // read once; a folder, a device or a socket stays unreadable. A pipe
    // that carries more than `bound` bytes is read no further.
    FileRead readUTF8OrPipe(const std::string& path, size_t bound) const;

    // Writes a temporary file (mkstemp) in the destination's folder, fsyncs
    // and renames it over the destination. A destination that is a symbolic
    // link is replaced by the file, never written through. Throws FileError;
    // on failure the destination is untouched and no temporary is left.
    virtual void writeAtomically(const std::string& path, std::string_view data) const;
    // Same, but never replaces an item that exists (or appeared meanwhile):
    // returns false then and writes nothing. Throws FileError on other failures.
    [[nodiscard]] virtual bool writeAtomicallyNoReplace(const std::string& path, std::string_view data) const;
    // Same as writeAtomically, but the file gets exactly `permissions` (such
    // as 0600 for a file only its owner may read), whatever the umask, and
    // is never readable by others while it is written.
    void writeAtomicallyWithPermissions(const std::string& path, std::string_view data, unsigned permissions) const;

    // Removes a file or an empty folder. Throws FileError.
    virtual void remove(const std::string& path) const;
    // Renames within one file system. Throws FileError.
    virtual void move(const std::string& from, const std::string& to) const;
    // Moves a file or folder to the user's Trash (see Trash.h); never deletes.
    // Throws FileError. Tests override it to observe or refuse moves.
    virtual void trashItem(const std::string& path) const { moveToTrash(path); }

    // The steps of a batch of new files (StagedWrites.h), each one seam, so
    // that tests inject failures into the batch users run and a dry run keeps
    // the batch in memory. Every step names its file relative to the folder
    // the batch opened and locked, so a folder renamed meanwhile keeps its
    // batch: the temporaries, their names and their removal stay in it.
    // Creates a new file in `folder` from the name template `name`, whose
    // last six characters it fills in, holding `data` with `mode`, unflushed.
    // Throws FileError naming `destination`, and then leaves no file behind.
    virtual void writeStaged(const StagingFolder& folder, std::string& name, const std::string& destination,
                             std::string_view data, unsigned mode) const;
    // Makes the data of every file on the file system holding `folder`
    // durable: 0, or the errno of the failure.
    [[nodiscard]] virtual int flushFileSystem(const StagingFolder& folder) const;
    // Makes the data of the file `name` in `folder` durable: 0, or the errno.
    [[nodiscard]] virtual int flushFile(const StagingFolder& folder, const std::string& name) const;
    // Gives the file `from` of `folder` the name `to` there, replacing what
    // holds that name only when `replace`: 0, or the errno (EEXIST when the
    // name is taken).
    [[nodiscard]] virtual int renameStaged(const StagingFolder& folder, const std::string& from, const std::string& to,
                                           bool replace) const;
    // Removes a temporary of the batch from `folder`; a missing one is no error.
    virtual void removeStaged(const StagingFolder& folder, const std::string& name) const noexcept;
};

// One entry of walkEach: the entry as FileManager::walk lists it, while the
// folder it was listed in is still open, so a plain file is read through
// that folder rather than by its whole path again.
class WalkVisit {
public:
    WalkVisit(const WalkEntry& entry, int folderFd, const std::string& name)
        : entry(entry), folderFd_(folderFd), name_(name) {}
    const WalkEntry& entry;
    // FileManager::readUTF8NoFollow of the entry, opened relative to its folder.
    FileRead readUTF8NoFollow(size_t bound) const;
    // The same read with the bytes as they are, for a caller that may pass
    // the file over before checking that they are UTF-8.
    FileRead readBytesNoFollow(size_t bound) const;
    // The descriptor of the folder the entry was listed in, open only while
    // the visit lasts, and the entry's name there: a caller that reads the
    // entry later (on another thread) holds a duplicate of the descriptor.
    int folderFd() const { return folderFd_; }
    const std::string& name() const { return name_; }
    // readBytesNoFollow of the entry `name` of a folder held so.
    static FileRead readBytesNoFollowAt(int folderFd, const std::string& name, size_t bound);
    // The same read into `contents`, whose room is reused rather than made
    // anew for each file: true, with the bytes read, when it reads; false,
    // with nothing, when readBytesNoFollowAt would fail.
    static bool readBytesNoFollowAtInto(int folderFd, const std::string& name, size_t bound, std::string& contents);

private:
    int folderFd_;
    const std::string& name_; // the entry's name in that folder
};

// The order a walk takes the entries of each folder in: by name, as
// FileManager::walk lists them, or by name from the last to the first. A
// folder comes before what it holds either way.
enum class WalkOrder { byName, byNameDescending };

// The walk of the real file system that FileManager::walk lists, entry by
// entry in the same order as it goes (or in `order`); the same rules (hidden
// names skipped, links listed but not followed, unreadable folders passed
// over).
void walkEach(const std::string& root, const std::function<void(const WalkVisit&)>& visit,
              WalkOrder order = WalkOrder::byName);

// Convenience over the default manager.
inline FileManager& files() { return FileManager::defaultManager(); }

} // namespace ostrel::platform
