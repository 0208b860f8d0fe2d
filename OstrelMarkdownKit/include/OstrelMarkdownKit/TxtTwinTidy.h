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
    // point order of their full paths. Reads files, changes nothing; an
    // unwalkable folder gives nothing.
    static std::vector<std::string> plan(const std::string& folder,
                                         const platform::FileManager& fileManager = platform::files());
    // True when the text holds the marker anywhere, not only as a whole line.
    static bool isOstrelTwin(std::string_view content);
    // Moves each file to the Trash through the file manager and returns how
    // many moved; a file that cannot be moved stays and is not counted.
    static int64_t trash(const std::vector<std::string>& files,
                         const platform::FileManager& fileManager = platform::files());
};

} // namespace ostrel
