// Import planning over a list of entries.
#include "OstrelMemoryKit/Skills/SkillImport.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "OstrelMemoryKit/Skills/SkillFile.h"

namespace ostrel {

namespace {

// Picks the one skill file among a list of entries, turns it into a Skill with a name not yet
// taken, and collects the files that lie in its folder. plan() drops junk, chooses the shallowest
// candidate, cuts its folder off the other paths, checks the remainders with isInsideFolder() and
// parses last. The first step that fails returns its SkillProblem, so the order of the steps
// decides which problem is reported.
bool isJunk(const std::vector<std::string>& components) {
    return std::any_of(components.begin(), components.end(),
                       [](const std::string& c) { return c == "__MACOSX" || c == ".DS_Store"; });
}

} // namespace

// Compares whole components with "..", so "a/../b" is refused while "a..b" passes.
bool SkillImport::isInsideFolder(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    for (char c : path) {
        if (c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    }
    const auto components = SkillText::split(path, "/");
    return std::none_of(components.begin(), components.end(), [](const std::string& c) { return c == ".."; });
}

std::variant<SkillImportPlan, SkillProblem> SkillImport::plan(const std::vector<SkillFileEntry>& entries,
                                                              const std::vector<std::string>& taken,
                                                              platform::Instant at) {
    std::vector<const SkillFileEntry*> kept;
    std::vector<std::size_t> depth;
    std::vector<bool> isCandidate;
    for (const SkillFileEntry& entry : entries) {
        const auto components = SkillText::split(entry.path, "/");
        if (isJunk(components)) continue;
        kept.push_back(&entry);
        depth.push_back(components.size());
        // split() gives at least one piece even for an empty path, so back() has an element to
        // read.
        isCandidate.push_back(components.back() == SkillFile::fileName);
    }

    std::optional<std::size_t> chosen;
    bool tied = false;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (!isCandidate[i]) continue;
        if (!chosen || depth[i] < depth[*chosen]) {
            chosen = i;
            // A shallower candidate wipes out a tie found deeper: depths 3, 3, 1 end with the last
            // one chosen and no tie.
            tied = false;
        } else if (depth[i] == depth[*chosen]) {
            tied = true;
        }
    }
    if (!chosen) return SkillProblem::noSkillFile;
    if (tied) return SkillProblem::moreThanOneSkill;
    const SkillFileEntry& skillFile = *kept[*chosen];
    if (!skillFile.text) return SkillProblem::skillFileUnreadable;

    // The path ends with fileName, so cutting that length leaves the folder with its trailing
    // slash, or "" for a skill file at the top, which every path starts with.
    const std::string root = skillFile.path.substr(0, skillFile.path.size() - SkillFile::fileName.size());
    std::vector<std::string> files;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i == *chosen || !kept[i]->path.starts_with(root)) continue;
        files.push_back(kept[i]->path.substr(root.size()));
    }
    for (const std::string& file : files) {
        if (!isInsideFolder(file)) return SkillProblem::notASkill;
    }

    auto parsed = SkillFile::parse(*skillFile.text, SkillOrigin::yours, at, files);
    if (auto* problem = std::get_if<SkillProblem>(&parsed)) return *problem;
    Skill skill = std::get<Skill>(std::move(parsed));
    skill.name = SkillFile::uniqueName(skill.name, taken);
    return SkillImportPlan{std::move(skill), root};
}

} // namespace ostrel
