// New files written as one batch, data first and names after: every file's
// contents go to a hidden temporary beside its destination, the batch's data
// is made durable with one flush per file system (one per file when that
// flush fails), and only then does each temporary take its name (never
// replacing anything), each folder synced once. A crash at any point leaves
// at most hidden temporaries, never an empty or partial file under a real
// name. While a batch has temporaries in a folder it holds that folder
// shared (FolderLock), so a later run can tell that their writer is gone
// and remove them. The batch opens each folder once and does every step
// there through that descriptor, so a folder renamed meanwhile keeps the
// lock, the temporaries, their names and their removal together. Writing
// past the file-size limit fails that one file (SIGXFSZ is ignored while
// data is written), never the process.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelPlatform/FileLock.h"
#include "OstrelPlatform/FileSystem.h"

namespace ostrel::platform {

class StagedWrites {
public:
    // What became of one staged file when the batch was published.
    struct Published {
        enum class Status { published, existed, failed, discarded };
        Status status = Status::discarded;
        std::string reason; // failed: the error's description
    };

    // How the data is made durable before any name is given.
    enum class Flush {
        // One syncfs per file system at publish time: cheapest for a large
        // batch, but it also waits for every other program's unwritten data.
        fileSystem,
        // One fdatasync per file as it is staged: for a batch of a few small
        // files written while others wait, whose cost must not depend on
        // what else is pending on the disk.
        eachFile,
    };

    // Reads the umask once: new files get 0644 without its bits. Every step
    // goes through `files`.
    StagedWrites();
    explicit StagedWrites(Flush flush);
    explicit StagedWrites(const FileManager& files, Flush flush = Flush::fileSystem);
    // Removes every temporary that was not published.
    ~StagedWrites();
    StagedWrites(const StagedWrites&) = delete;
    StagedWrites& operator=(const StagedWrites&) = delete;

    // Writes `data` to a temporary in `destination`'s folder, which must
    // exist, without flushing it; the batch holds that folder shared from
    // before the temporary is made until the batch ends. Returns the file's
    // index. Throws FileError.
    size_t stage(const std::string& destination, std::string_view data);
    // Same, but the file will replace whatever holds the name when it is
    // published (a symbolic link itself, never its target), and an existing
    // regular file's permissions carry over.
    size_t stageReplacing(const std::string& destination, std::string_view data);
    // The destination and the temporary (which holds the data until published).
    const std::string& destination(size_t index) const { return files_[index].destination; }
    const std::string& temporary(size_t index) const { return files_[index].temporary; }
    // Drops a staged file: it will not be published.
    void discard(size_t index);
    size_t size() const { return files_.size(); }

    // Flushes the data, then renames each staged file in stage order (with no
    // replace unless staged replacing), then syncs each destination folder
    // once. A file whose data could not be made durable fails without a
    // name. `keep(index, results)` is asked just before each rename and may
    // say no (the file is discarded), so a caller can give up the rest of a
    // group after one failure. Returns one result per staged file.
    template <class Keep>
    std::vector<Published> publish(Keep keep) {
        return publish(keep, [](size_t) { return std::optional<std::string>(); });
    }
    // Same, but when a file's name was taken meanwhile, `elsewhere(index)`
    // may give another destination in the same folder to try (nullopt: the
    // file is given up as existed); destination(index) is the name last tried.
    template <class Keep, class Elsewhere>
    std::vector<Published> publish(Keep keep, Elsewhere elsewhere) {
        std::vector<Published> results = flush();
        for (size_t i = 0; i < files_.size(); ++i) {
            if (files_[i].temporary.empty()) continue;
            if (!keep(i, results)) {
                discard(i);
                continue;
            }
            results[i] = rename(i);
            while (results[i].status == Published::Status::existed) {
                std::optional<std::string> next = elsewhere(i);
                if (!next) break;
                retarget(i, std::move(*next));
                results[i] = rename(i);
            }
            if (results[i].status != Published::Status::published) discard(i);
        }
        syncFolders();
        return results;
    }

    // Removes the temporaries in `folder` that batches of ended processes
    // left behind (killed before they could clean up), for any folder that
    // batches write into. Only when it gets the folder exclusively, that is
    // when no live batch, in whatever pid namespace, holds it; otherwise it
    // removes nothing and leaves them to a later call. Only names of the
    // exact temporary pattern (writerOf) whose destination has the
    // extension `extension` (compared exactly, without the dot), never this
    // process's own: every other name, one that merely looks like a
    // temporary included, is the user's. Returns how many went.
    static size_t removeAbandoned(const std::string& folder, std::string_view extension,
                                  const FileManager& files = FileManager::defaultManager());
    // Same for the temporaries of every destination among the names that
    // `files` lists in the folder (a caller's FileManager narrows them to its
    // own files).
    static size_t removeAbandoned(const std::string& folder, const FileManager& files = FileManager::defaultManager());
    // The id of the process that wrote the temporary of this file name (in
    // the writer's pid namespace), or nullopt when the name is not one of a
    // batch's temporaries.
    static std::optional<long> writerOf(std::string_view name);

private:
    struct Folder;
    struct File {
        std::string destination;
        std::string name;      // the destination's name in its folder
        std::string temporary; // its path; empty once published or discarded
        std::string temporaryName;
        size_t folder = 0; // in folders_
        bool replaces = false;
    };
    size_t stage(const std::string& destination, std::string_view data, bool replaces);
    size_t folderFor(const std::string& path);
    const StagingFolder& at(const File& file) const;
    std::vector<Published> flush();
    Published rename(size_t index);
    void retarget(size_t index, std::string destination);
    void syncFolders();
    static size_t removeAbandonedWhere(const std::string& folder, const FileManager& files,
                                       const std::function<bool(std::string_view destination)>& ours);

    const FileManager& fileManager_;
    unsigned mode_;
    Flush flush_ = Flush::fileSystem;
    std::vector<File> files_;
    std::vector<size_t> touchedFolders_;
    // Each folder open (and held shared) once; closed and released after
    // the destructor has removed the temporaries.
    std::vector<std::unique_ptr<Folder>> folders_;
};

} // namespace ostrel::platform
