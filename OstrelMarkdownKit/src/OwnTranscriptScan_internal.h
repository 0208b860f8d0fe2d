// The walk's rules for which entries it reads, shared by its one-thread and
// its threaded forms so that both visit the same files.
#pragma once

#include <functional>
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
// The text of an entry the walk visits, read into `text` as the walk reads
// it: a link through its checked target with no link followed on the way, a
// plain file as `name` in the folder open as `folderFd`. False for a file
// that cannot be read, that `mayHold` (when given) turns down before its
// bytes are checked, that is not UTF-8, or that carries no own-file marker;
// `text` then holds no file's text, only room. The room is reused from file
// to file: a string grows by clearing what it adds, so a text emptied before
// each read would have every byte of the folder cleared once before the
// kernel writes it.
bool readMarkedInto(const std::string& folder, std::string_view memoryFolderName, const std::string& path,
                    bool isSymlink, int folderFd, const std::string& name,
                    const std::function<bool(std::string_view bytes)>& mayHold, std::string& text);

} // namespace ostrel::scan_detail
