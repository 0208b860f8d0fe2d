// Planning and trashing of text twins. The plan reads only the ".txt"
// candidates; whether the ".md" beside one is itself our transcript does
// not matter.
#include "OstrelMarkdownKit/TxtTwinTidy.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <set>
#include <utility>

#include "OstrelPlatform/OpenFolder.h"
#include "OstrelPlatform/Paths.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace text = platform::text;
namespace path = platform::path;

bool TxtTwinTidy::isOstrelTwin(std::string_view content) {
    if (content.find(ostrelMarker) != std::string_view::npos) return true;
    // Canonically equivalent spellings count as the marker too.
    if (platform::text::isASCII(content)) return false;
    return text::nfc(content).find(ostrelMarker) != std::string::npos;
}

namespace {

// The folder the kernel finds: a ".." after a linked folder climbs out of
// the link's target, not back to where the link lies.
std::string tidyRoot(const std::string& folder) { return path::resolvingParentSteps(folder); }

} // namespace

std::vector<std::string> TxtTwinTidy::plan(const std::string& folder) {
    const platform::OpenFolder root = platform::OpenFolder::open(tidyRoot(folder));
    std::set<std::string> markdownStems;
    std::vector<std::string> candidates;
    platform::walkEach(root, [&](const platform::WalkVisit& at) {
        const platform::WalkEntry& entry = at.entry;
        // Names are kept as their bytes, UTF-8 or not; the caller shows them repaired.
        const std::string ext = path::extension(entry.path);
        if (ext == "md") {
            markdownStems.insert(path::deletingExtension(entry.path));
        } else if (ext == "txt") {
            candidates.push_back(entry.path);
        }
    });

    std::vector<std::pair<std::string, std::string>> twins; // (sort key, path)
    for (const auto& candidate : candidates) {
        if (markdownStems.count(path::deletingExtension(candidate)) == 0) continue;
        // Read from the folder the walk listed it in, with no link followed;
        // one candidate that cannot be taken in is left out, never the plan.
        std::optional<std::string> relative = root.relativeOf(candidate);
        if (!relative) continue;
        try {
            platform::FileRead read = root.readUTF8(*relative, platform::readBound::transcript);
            if (!read.ok() || !isOstrelTwin(read.contents)) continue;
        } catch (const std::exception&) {
            continue;
        }
        twins.emplace_back(text::nfc(text::repairUTF8(candidate)), candidate);
    }
    // Names that repair alike keep the order of their bytes.
    std::sort(twins.begin(), twins.end());

    std::vector<std::string> out;
    out.reserve(twins.size());
    for (auto& twin : twins) out.push_back(std::move(twin.second));
    return out;
}

int64_t TxtTwinTidy::trash(const std::string& folder, const std::vector<std::string>& files) {
    // Each twin is moved from the folder's descriptor with no link followed
    // on its way, so a folder swapped for a link since the plan moves
    // nothing of what lies outside the folder.
    const platform::OpenFolder root = platform::OpenFolder::open(tidyRoot(folder));
    int64_t moved = 0;
    for (const auto& file : files) {
        std::optional<std::string> relative = root.relativeOf(file);
        if (!relative) continue;
        try {
            root.moveToTrash(*relative);
            ++moved;
        } catch (const std::exception&) {
            // Left where it is; the caller sees it in the count.
        }
    }
    return moved;
}

} // namespace ostrel
