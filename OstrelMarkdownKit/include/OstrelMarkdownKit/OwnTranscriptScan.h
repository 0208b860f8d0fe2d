// The walk over a transcripts folder that finds this system's own
// transcripts: every ".md" file (any case) below the folder, hidden files and
// folders skipped, the memory folder's skills left out, a link read only
// through its target and only when that lies inside the folder, every read a
// regular file that carries the own-file marker, a path that is not UTF-8
// passed over (it could be no id). The command-line program and
// the MCP server both list meetings through it, so they agree on what a
// meeting is and on its id.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OstrelMarkdownKit/TranscriptDocument.h"
#include "OstrelPlatform/FileSystem.h"

namespace ostrel {

struct OwnTranscriptScan {
    OwnTranscriptScan() = delete;

    // The meeting's id (its standardised path, links not resolved) and its document.
    using Item = std::pair<std::string, TranscriptDocument>;

    // Which part of a file's path must be UTF-8 for the file to be visited:
    // the whole path, or only the part below the folder, for a caller that
    // shows the folder's own path repaired and looks it up by its bytes.
    enum class UTF8Names { wholePath, belowFolder };

    // Calls `visit` with the walk's path and the text of each marked file, in
    // walk order (each folder's names in `order`). False, with no call, when
    // `folder` is no directory (a path holding NUL counts as none). A file
    // whose bytes `mayHold` turns down is passed over before they are checked
    // to be UTF-8, which most of a search never needs: an ill-formed file is
    // passed over either way.
    static bool forEach(const std::string& folder, std::string_view memoryFolderName,
                        const std::function<void(const std::string& path, std::string&& contents)>& visit,
                        UTF8Names utf8Names = UTF8Names::wholePath,
                        const std::function<bool(std::string_view bytes)>& mayHold = {},
                        platform::WalkOrder order = platform::WalkOrder::byName);

    // One worker of forEachOnThreads, made on its own thread (one of them on
    // the calling thread) and used by it alone, but for take(), which reads
    // a slot while the worker leaves it be. Each of its `slotsPerWorker`
    // slots holds what it made of one file; it keeps every buffer it fills
    // there for the next file, so that no memory is made on one thread and
    // freed on another.
    class Worker {
    public:
        virtual ~Worker() = default;
        // forEach's `mayHold`, asked only in a filtered scan.
        virtual bool mayHold(std::string_view bytes);
        // The part of the call that one file decides alone, made into slot
        // `slot` from the file's walk path and text. True when take() needs
        // the text too; take() is given an empty text otherwise, and the
        // room goes to the worker's next file.
        virtual bool prepare(size_t slot, const std::string& path, std::string& contents) = 0;
    };
    static constexpr size_t slotsPerWorker = 8;
    using MakeWorker = std::function<std::unique_ptr<Worker>()>;
    using Take = std::function<void(Worker& worker, size_t slot, const std::string& path, std::string& contents)>;

    // forEach with the reads, the checks and prepare() spread over `threads`
    // workers, each made by `makeWorker` on a thread of its own that lives for
    // this call only, one of them the calling thread, which makes files while
    // it waits for the next to take; `take` is called on the calling thread, in
    // walk order, for each marked file with its worker, slot and (when prepare
    // kept it) text. Every call and result is the one forEach would give: the
    // walk's order is the order of record, never the order the workers finish
    // in. What a read or prepare() throws is thrown here at that file's place
    // in the walk, but for bad_alloc and length_error from prepare() or take(),
    // which cost only their file. The threads are joined before it returns or
    // throws. A filtered scan asks the worker's mayHold() as forEach asks
    // `mayHold`; `order` is forEach's.
    static bool forEachOnThreads(const std::string& folder, std::string_view memoryFolderName, size_t threads,
                                 const MakeWorker& makeWorker, const Take& take,
                                 UTF8Names utf8Names = UTF8Names::wholePath, bool filtered = false,
                                 platform::WalkOrder order = platform::WalkOrder::byName);

    // forEach for a caller that reads front matter alone: `visit` is called
    // in walk order with the walk path and the front matter of each marked
    // file whose front matter parses (MarkdownTranscriptParser::
    // parseFrontMatter), the parsing spread over `threads` threads (one: on
    // the calling thread, as forEach).
    static bool forEachFrontMatter(
        const std::string& folder, std::string_view memoryFolderName, size_t threads,
        const std::function<void(const std::string& path, TranscriptDocument&& frontMatter)>& visit,
        UTF8Names utf8Names = UTF8Names::wholePath);

    // The marked files that parse, newest first: startedAt, else date,
    // larger first as code points; ties by the larger id. Empty for a folder
    // that cannot be walked. Read and parsed on scanThreadCount(2) threads
    // (platform/Threads.h), the result the same at any count.
    static std::vector<Item> scan(const std::string& folder, std::string_view memoryFolderName);

    // The stable order of scan().
    static void sortNewestFirst(std::vector<Item>& items);
    // Whether a comes before b in that order.
    static bool scansBefore(std::string_view idA, const TranscriptDocument& a, std::string_view idB,
                            const TranscriptDocument& b);
    // The same order for records that keep only each file's newest-first key
    // (startedAt, else date) and id.
    static bool scansBefore(std::string_view keyA, std::string_view idA, std::string_view keyB, std::string_view idB);

    // The link-free absolute path of `path` when it lies inside `folder`
    // (both with their links resolved), is a ".md" file and is not in the
    // skills folder; nothing otherwise, and for a path holding NUL.
    static std::optional<std::string> resolveInside(std::string_view folder, std::string_view path,
                                                    std::string_view memoryFolderName);
};

} // namespace ostrel
