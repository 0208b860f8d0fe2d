// Fuzzes the skill zip reader and import planning over what it returns: any
// bytes are read or refused without crashing, within the entry and byte
// limits, and a plan never holds a path that leaves the skill's folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "OstrelMemoryKit/Skills/SkillArchive.h"
#include "OstrelMemoryKit/Skills/SkillFile.h"
#include "OstrelMemoryKit/Skills/SkillImport.h"
#include "OstrelPlatform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ostrel;
    const auto files = SkillArchive::read(std::span<const std::uint8_t>(data, size));
    if (!files) return 0;
    if (files->size() > SkillArchive::maxEntries) std::abort();
    std::uint64_t total = 0;
    std::vector<SkillFileEntry> entries;
    for (const SkillArchiveFile& file : *files) {
        total += file.data.size();
        if (!platform::text::isValidUTF8(file.path)) std::abort();
        const std::string_view contents(reinterpret_cast<const char*>(file.data.data()), file.data.size());
        SkillFileEntry entry{file.path, std::nullopt};
        if (platform::text::isValidUTF8(contents)) entry.text = std::string(contents);
        entries.push_back(std::move(entry));
    }
    if (total > SkillArchive::maxBytes) std::abort();

    const auto plan = SkillImport::plan(entries, {"x"}, platform::Instant{0});
    if (const auto* planned = std::get_if<SkillImportPlan>(&plan)) {
        if (SkillFile::nameProblem(planned->skill.name) || planned->skill.name == "x") std::abort();
        for (const std::string& path : planned->skill.files) {
            if (!SkillImport::isInsideFolder(path)) std::abort();
        }
    }
    return 0;
}
