// Fuzzes the SKILL.md reader and writer: any bytes read or give a problem
// without crashing; a skill read unchanged writes back the very same text; and
// any text as a new skill's prompt, or as its description when that is valid,
// writes a file that reads back with the same name and description.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "OstrelMemoryKit/Skills/SkillFile.h"
#include "OstrelPlatform/Text.h"

namespace {

using ostrel::Skill;
using ostrel::SkillFile;

const Skill* asSkill(const std::variant<Skill, ostrel::SkillProblem>& result) { return std::get_if<Skill>(&result); }

std::variant<Skill, ostrel::SkillProblem> parse(std::string_view text) {
    return SkillFile::parse(text, ostrel::SkillOrigin::yours, ostrel::platform::Instant{0}, {});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace text = ostrel::platform::text;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string repaired = text::repairUTF8(bytes);

    const auto result = parse(bytes);
    if (const Skill* skill = asSkill(result)) {
        if (SkillFile::serialize(*skill).value() != repaired) std::abort();
        if (SkillFile::nameProblem(skill->name) || SkillFile::descriptionProblem(skill->description)) std::abort();
    }

    Skill made;
    made.name = "x";
    made.description = "d";
    made.prompt = repaired;
    const auto back = parse(SkillFile::serialize(made).value());
    const Skill* read = asSkill(back);
    if (!read || read->name != "x" || read->description != "d") std::abort();

    if (!SkillFile::descriptionProblem(repaired)) {
        made.description = repaired;
        made.prompt = "p";
        const auto described = parse(SkillFile::serialize(made).value());
        const Skill* readDescribed = asSkill(described);
        if (!readDescribed || readDescribed->description != repaired) std::abort();
    }
    return 0;
}
