// The skills-folder rule: a lexical test over the components of a path.
#include "OstrelMarkdownKit/SkillsFolder.h"

#include <string>

#include "OstrelPlatform/Text.h"

namespace ostrel::SkillsFolder {

namespace text = platform::text;

bool holds(std::string_view path, std::string_view memoryFolderName) {
    const std::string memory = text::lowercased(memoryFolderName);
    const std::string skills = text::lowercased(folderName);
    // The pieces are walked once, holding only the two before the current
    // one: a pair counts once a third piece follows it, and a piece is
    // lower-cased only when it is compared. Scans ask this for every file,
    // and a path from outside may be of any length.
    std::string_view first;
    std::string_view second;
    size_t seen = 0;
    size_t start = 0;
    while (start < path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) {
            if (seen >= 2 && text::canonicallyEqual(text::lowercased(first), memory) &&
                text::canonicallyEqual(text::lowercased(second), skills)) {
                return true;
            }
            first = second;
            second = path.substr(start, slash - start);
            ++seen;
        }
        start = slash + 1;
    }
    return false;
}

} // namespace ostrel::SkillsFolder
