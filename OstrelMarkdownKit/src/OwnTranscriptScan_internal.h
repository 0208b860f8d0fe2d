// The walk's rules for which entries it reads, shared by its one-thread and
// its threaded forms so that both visit the same files.
#pragma once

#include <string>
#include <string_view>

#include "OstrelMarkdownKit/OwnTranscriptScan.h"
#include "OstrelPlatform/FileSystem.h"

namespace ostrel::scan_detail {

bool hasMarkdownExtension(std::string_view filePath);
bool holdsNul(std::string_view value);
// Whether the walk reads `entry`: a ".md" file, not a folder, whose path is
// UTF-8 as `utf8Names` asks, outside the skills folder.
bool visits(const std::string& folder, const platform::WalkEntry& entry, std::string_view memoryFolderName,
            OwnTranscriptScan::UTF8Names utf8Names);

} // namespace ostrel::scan_detail
