// Planning and trashing of text twins. The plan reads only the ".txt"
// candidates; whether the ".md" beside one is itself our transcript does
// not matter.
#include "OstrelMarkdownKit/TxtTwinTidy.h"

#include <algorithm>
#include <set>
#include <utility>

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

std::vector<std::string> TxtTwinTidy::plan(const std::string& folder, const platform::FileManager& fileManager) {
    const std::string root = path::standardized(path::absolute(folder));
    std::set<std::string> markdownStems;
    std::vector<std::string> candidates;
    for (const platform::WalkEntry& entry : fileManager.walk(root)) {
        // A name that is not UTF-8 could not be listed to the user.
        if (!text::isValidUTF8(entry.path)) continue;
        const std::string ext = path::extension(entry.path);
        if (ext == "md") {
            markdownStems.insert(path::deletingExtension(entry.path));
        } else if (ext == "txt") {
            candidates.push_back(entry.path);
        }
    }

    std::vector<std::pair<std::string, std::string>> twins; // (sort key, path)
    for (const auto& candidate : candidates) {
        if (markdownStems.count(path::deletingExtension(candidate)) == 0) continue;
        platform::FileRead read = fileManager.readUTF8(candidate);
        if (!read.ok() || !isOstrelTwin(read.contents)) continue;
        twins.emplace_back(text::nfc(candidate), candidate);
    }
    std::stable_sort(twins.begin(), twins.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<std::string> out;
    out.reserve(twins.size());
    for (auto& twin : twins) out.push_back(std::move(twin.second));
    return out;
}

int64_t TxtTwinTidy::trash(const std::vector<std::string>& files, const platform::FileManager& fileManager) {
    int64_t moved = 0;
    for (const auto& file : files) {
        try {
            fileManager.trashItem(file);
            ++moved;
        } catch (const std::exception&) {
            // Left where it is; the caller sees it in the count.
        }
    }
    return moved;
}

} // namespace ostrel
