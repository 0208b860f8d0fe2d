// Finds the leftover plain-text twins of transcripts (a ".txt" file beside a
// ".md" file of the same name that carries our marker text) in a folder tree
// and moves them to the Trash. The ".md" files are never touched.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelPlatform/FileSystem.h"

namespace ostrel {

struct TxtTwinTidy {
    TxtTwinTidy() = delete;

    static constexpr std::string_view ostrelMarker = "source: Ostrel";

    // The twins below `folder` (hidden entries left out), ascending in code-
    // point order of their full paths. Reads files from the folder the walk
    // listed them in, changes nothing; an unwalkable folder gives nothing.
    static std::vector<std::string> plan(const std::string& folder);
    // True when the text holds the marker anywhere, not only as a whole line.
    static bool isOstrelTwin(std::string_view content);
    // Moves each file of the plan of `folder` to the Trash, from the
    // folder's descriptor with no link followed below it
    // (platform::OpenFolder::moveToTrash), and returns how many moved; a
    // file that cannot be moved, or lies outside the folder, stays and is
    // not counted.
    static int64_t trash(const std::string& folder, const std::vector<std::string>& files);
};

} // namespace ostrel
