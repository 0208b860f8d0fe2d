// Tests of the skill model: raw values and JSON of the enumerations, equality
// and identity, problems, and the skill file's path.
#include "OstrelMemoryKit/Skills/Skill.h"

#include <gtest/gtest.h>

#include <string>

#include "OstrelMemoryKit/Skills/SkillFile.h"

namespace ostrel {
namespace {

// Pins the strings and rules of the skill model that saved data depends on: the raw values and
// JSON of the enumerations, the limits and keys of the skill file, and the path a skill is stored
// under. It also fixes which differences count when two skills are compared.
TEST(SkillModelTest, RawValuesAndJson) {
    EXPECT_EQ(allSkillOutputs(), (std::vector<SkillOutput>{SkillOutput::email, SkillOutput::post, SkillOutput::invite,
                                                           SkillOutput::prompt, SkillOutput::doc}));
    // Each output must survive the trip to its raw value and back, and the same through JSON.
    for (SkillOutput output : allSkillOutputs()) {
        EXPECT_EQ(skillOutputFromRawValue(rawValue(output)), output);
        EXPECT_EQ(skillOutputFromJson(toJson(output)), output);
    }
    EXPECT_EQ(platform::writeJson(toJson(SkillOutput::invite)), "\"invite\"");
    // Raw values match exactly: neither another case nor a leading space is forgiven.
    EXPECT_EQ(skillOutputFromRawValue("Email"), std::nullopt);
    EXPECT_EQ(skillOutputFromRawValue(" email"), std::nullopt);
    EXPECT_EQ(skillOriginFromRawValue("Yours"), std::nullopt);
    EXPECT_EQ(skillOriginFromRawValue("yours"), SkillOrigin::yours);
    EXPECT_EQ(skillOriginFromJson(toJson(SkillOrigin::builtin)), SkillOrigin::builtin);
    // From a raw value an unknown word gives an empty result, but from JSON it throws, as does a
    // value of the wrong type.
    EXPECT_THROW(skillOutputFromJson(platform::Json("fax")), platform::JsonDecodingError);
    EXPECT_THROW(skillOutputFromJson(platform::Json(3)), platform::JsonDecodingError);
    EXPECT_THROW(skillOriginFromJson(platform::Json("mine")), platform::JsonDecodingError);
}

TEST(SkillModelTest, EqualityIdentityAndProblems) {
    Skill a;
    a.name = "same";
    Skill b = a;
    // A source, even an empty one, makes two skills unequal, yet the id stays the same because
    // both have the same name.
    b.source = SkillSource{};
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id(), b.id());
    // Problems compare by their reason text, so one built from the same words equals the named
    // constant.
    EXPECT_EQ(SkillProblem("No SKILL.md in this folder"), SkillProblem::noSkillFile);
    EXPECT_EQ(SkillProblem("anything"), SkillProblem("anything"));
    EXPECT_EQ(SkillProblem::notASkill.reason, "This isn't a skill");
    EXPECT_EQ(SkillFile::fileName, "SKILL.md");
    EXPECT_EQ(SkillFile::outputKey, "ostrel-output");
    EXPECT_EQ(SkillFile::nameMax, 64u);
    EXPECT_EQ(SkillFile::descriptionMax, 1024u);
}

TEST(SkillModelTest, RelativeFile) {
    EXPECT_EQ(SkillPaths::folderName(), "Skills");
    EXPECT_EQ(SkillPaths::relativeFile("Memory", "weekly-update"), "Memory/Skills/weekly-update/SKILL.md");
    // An empty memory folder is not refused; it leaves the path starting with a slash.
    EXPECT_EQ(SkillPaths::relativeFile("", "weekly-update"), "/Skills/weekly-update/SKILL.md");
    // Only valid names, so the path cannot leave the skills folder.
    const char* refused[] = {"../x", "a/b", "", ".", "Weekly"};
    // "Weekly" fails for its capital letter alone, since "weekly-update" is accepted above.
    for (const char* name : refused) EXPECT_EQ(SkillPaths::relativeFile("Memory", name), std::nullopt) << name;
}

} // namespace
} // namespace ostrel
