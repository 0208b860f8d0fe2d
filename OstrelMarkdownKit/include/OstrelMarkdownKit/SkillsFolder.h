// The skills-folder rule: files below the memory folder's "Skills" folder
// hold skill definitions and are never transcripts, whatever their extension.
#pragma once

#include <string_view>

namespace ostrel::SkillsFolder {

// The memory folder's name inside the transcripts folder when the
// configuration names none.
inline constexpr std::string_view defaultMemoryFolderName = "Memory";
// The skills folder's name inside the memory folder.
inline constexpr std::string_view folderName = "Skills";

// True when some folder named `memoryFolderName` on the path is directly
// followed by "Skills" and at least one more component (case ignored, by
// full Unicode lower-casing). Purely lexical: "..", links and the transcripts
// root are not considered, so callers that refuse access on it pass a
// canonical absolute path. An empty name or one holding "/" matches nothing.
bool holds(std::string_view path, std::string_view memoryFolderName);

} // namespace ostrel::SkillsFolder
