// The skills-folder rule: a lexical test over the components of a path.
#include "OstrelMarkdownKit/SkillsFolder.h"

#include <optional>
#include <string>
#include <vector>

#include "OstrelPlatform/Text.h"

namespace ostrel::SkillsFolder {

namespace text = platform::text;

bool holds(std::string_view path, std::string_view memoryFolderName) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) pieces.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    if (pieces.size() < 3) return false;

    const std::string memory = text::lowercased(memoryFolderName);
    const std::string skills = text::lowercased(folderName);
    // Scans ask this for every file, so lower-case a piece only when it is compared.
    std::vector<std::optional<std::string>> lowered(pieces.size());
    const auto lower = [&](size_t i) -> const std::string& {
        if (!lowered[i]) lowered[i] = text::lowercased(pieces[i]);
        return *lowered[i];
    };
    for (size_t i = 0; i + 2 < pieces.size(); ++i) {
        if (text::canonicallyEqual(lower(i), memory) && text::canonicallyEqual(lower(i + 1), skills)) return true;
    }
    return false;
}

} // namespace ostrel::SkillsFolder
