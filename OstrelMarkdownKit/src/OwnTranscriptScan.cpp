// One walk for every reader of the transcripts folder. Reads never follow a
// link on their own: a link is read only through its checked target, and a
// plain entry is opened without following links, so a link that appeared
// after the walk is refused rather than read.
#include "OstrelMarkdownKit/OwnTranscriptScan.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <stdexcept>

#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"
#include "OstrelMarkdownKit/OstrelTranscriptMarker.h"
#include "OstrelMarkdownKit/SkillsFolder.h"
#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/OpenFolder.h"
#include "OstrelPlatform/Paths.h"
#include "OstrelPlatform/Text.h"
#include "OstrelPlatform/Threads.h"
#include "OwnTranscriptScan_internal.h"

namespace ostrel {

namespace path = platform::path;
namespace text = platform::text;

namespace scan_detail {

bool hasMarkdownExtension(std::string_view filePath) { return text::lowercased(path::extension(filePath)) == "md"; }

bool holdsNul(std::string_view value) { return value.find('\0') != std::string_view::npos; }

bool visits(const std::string& folder, const platform::WalkEntry& entry, std::string_view memoryFolderName,
            OwnTranscriptScan::UTF8Names utf8Names) {
    if (entry.isDirectory || !hasMarkdownExtension(entry.path)) return false;
    // A Linux name may hold any bytes, but the path is the meeting's id and
    // goes out as JSON text: one such file would stop a whole answer.
    // Every walk path begins with `folder` as given.
    std::string_view checked(entry.path);
    if (utf8Names == OwnTranscriptScan::UTF8Names::belowFolder)
        checked.remove_prefix(std::min(folder.size(), checked.size()));
    if (!platform::text::isValidUTF8(checked)) return false;
    return !SkillsFolder::holds(entry.path, memoryFolderName);
}

bool readMarkedInto(const std::string& folder, std::string_view memoryFolderName, const std::string& path,
                    bool isSymlink, int folderFd, const std::string& name,
                    const std::function<bool(std::string_view bytes)>& mayHold, std::string& text) {
    // What a refused file leaves in `text` is room, not its text.
    auto refuse = [] { return false; };
    bool held = false;
    if (isSymlink) {
        std::optional<std::string> target = OwnTranscriptScan::resolveInside(folder, path, memoryFolderName);
        if (!target) return refuse();
        // The checked target's link-free path, with no link followed on
        // the way: a folder swapped for a link since the check is refused.
        platform::FileRead read = platform::readUTF8NoLinks(*target, platform::readBound::transcript);
        if (!read.ok()) return refuse();
        text = std::move(read.contents);
    } else {
        if (!platform::WalkVisit::readBytesNoFollowAtInto(folderFd, name, platform::readBound::transcript, text))
            return refuse();
        if (mayHold) {
            if (!mayHold(text)) return refuse();
            held = true;
        }
        if (!platform::text::isValidUTF8(text)) return refuse();
    }
    if (!held && mayHold && !mayHold(text)) return refuse();
    if (!OstrelTranscriptMarker::declares(text)) return refuse();
    return true;
}

} // namespace scan_detail

using scan_detail::hasMarkdownExtension;
using scan_detail::holdsNul;
using scan_detail::visits;

std::optional<std::string> OwnTranscriptScan::resolveInside(std::string_view folder, std::string_view candidatePath,
                                                            std::string_view memoryFolderName) {
    // The operating system would cut the path at the NUL and open something else.
    if (holdsNul(folder) || holdsNul(candidatePath)) return std::nullopt;
    // Resolved as the kernel resolves them: a ".." after a link climbs from
    // the link's target, so neither path is standardised lexically first.
    const std::string root = path::resolvingSymlinks(path::absolute(folder));
    const std::string candidate = path::resolvingSymlinks(path::absolute(candidatePath));
    if (!path::isInside(candidate, root) || !hasMarkdownExtension(candidate) ||
        SkillsFolder::holds(candidate, memoryFolderName)) {
        return std::nullopt;
    }
    return candidate;
}

bool OwnTranscriptScan::forEach(const std::string& folder, std::string_view memoryFolderName,
                                const std::function<void(const std::string& path, std::string&& contents)>& visit,
                                UTF8Names utf8Names, const std::function<bool(std::string_view bytes)>& mayHold,
                                platform::WalkOrder order) {
    const platform::FileManager& fileManager = platform::files();
    if (holdsNul(folder) || !fileManager.isDirectory(folder)) return false;
    // Each plain file is opened through the folder the walk listed it in,
    // while that folder is open: no path is looked up again from the root.
    // One text for every file, its room kept but where `visit` takes it.
    std::string text;
    auto each = [&](const platform::WalkVisit& at) {
        const platform::WalkEntry& entry = at.entry;
        if (!visits(folder, entry, memoryFolderName, utf8Names)) return;
        if (!scan_detail::readMarkedInto(folder, memoryFolderName, entry.path, entry.isSymlink, at.folderFd(),
                                         at.name(), mayHold, text))
            return;
        // A file too large for the memory left costs only its own entry.
        try {
            visit(entry.path, std::move(text));
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
    };
    platform::walkEach(folder, each, order);
    return true;
}

namespace {

// What scan() keeps of one file: its id and document, when it parses.
std::optional<OwnTranscriptScan::Item> parsedItem(const std::string& entryPath, std::string_view contents) {
    std::optional<TranscriptDocument> document = MarkdownTranscriptParser::parse(contents);
    if (!document) return std::nullopt;
    return OwnTranscriptScan::Item{path::standardized(entryPath), std::move(*document)};
}

// scan()'s parse of one file on a worker of the pool. The document is moved
// out of its slot into the result, which keeps it to the end of the call
// either way; the text is let go on the worker.
class ScanWorker final : public OwnTranscriptScan::Worker {
public:
    std::array<std::optional<OwnTranscriptScan::Item>, OwnTranscriptScan::slotsPerWorker> made;

    bool prepare(size_t slot, const std::string& entryPath, std::string& contents) override {
        made[slot] = parsedItem(entryPath, contents);
        return false;
    }
};

} // namespace

std::vector<OwnTranscriptScan::Item> OwnTranscriptScan::scan(const std::string& folder,
                                                             std::string_view memoryFolderName) {
    std::vector<Item> items;
    // A whole parse is much work a file: the pool pays for itself from two
    // processors.
    if (const size_t threads = platform::threads::scanThreadCount(2); threads > 1) {
        forEachOnThreads(
            folder, memoryFolderName, threads, [] { return std::make_unique<ScanWorker>(); },
            [&](Worker& worker, size_t slot, const std::string&, std::string&) {
                std::optional<Item>& made = static_cast<ScanWorker&>(worker).made[slot];
                if (made) items.push_back(std::move(*made));
            });
    } else {
        forEach(folder, memoryFolderName, [&](const std::string& entryPath, std::string&& contents) {
            if (std::optional<Item> item = parsedItem(entryPath, contents)) items.push_back(std::move(*item));
        });
    }
    sortNewestFirst(items);
    return items;
}

void OwnTranscriptScan::sortNewestFirst(std::vector<Item>& items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return scansBefore(a.first, a.second, b.first, b.second); });
}

bool OwnTranscriptScan::scansBefore(std::string_view idA, const TranscriptDocument& a, std::string_view idB,
                                    const TranscriptDocument& b) {
    return scansBefore(a.newestFirstKey(), idA, b.newestFirstKey(), idB);
}

bool OwnTranscriptScan::scansBefore(std::string_view keyA, std::string_view idA, std::string_view keyB,
                                    std::string_view idB) {
    // Plain string order on ISO dates and times is time order; the id makes it total.
    if (keyA != keyB) return keyA > keyB;
    return idA > idB;
}

} // namespace ostrel
