// The model catalogue's lookup and views.
#include "OstrelAnswerKit/AnswerModels.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// Checks the model catalogue through its filtered views and its lookup by id. Reducing specs to
// their ids in order lets one comparison cover both which models a view holds and how they are
// sorted.
std::vector<std::string> specIDs(const std::vector<AnswerModelSpec>& specs) {
    std::vector<std::string> out;
    for (const auto& spec : specs) out.push_back(spec.id);
    return out;
}

TEST(AnswerModelsTest, CatalogueAndViews) {
    EXPECT_EQ(AnswerModels::all().size(), 12u);
    EXPECT_EQ(specIDs(AnswerModels::listed()), (std::vector<std::string>{"auto", "claude-sonnet-4-6", "claude-sonnet-5",
                                                                         "claude-opus-5", "gpt-5", "kimi-k2-5"}));
    // Same order as the listed view plus deepseek-v4-pro, which is selectable offline though not
    // listed; both automatic defaults below name that model.
    EXPECT_EQ(specIDs(AnswerModels::offlineSelectable()),
              (std::vector<std::string>{"auto", "claude-sonnet-4-6", "claude-sonnet-5", "claude-opus-5", "gpt-5",
                                        "deepseek-v4-pro", "kimi-k2-5"}));
    EXPECT_EQ(AnswerModels::autoAnswerDefault, "deepseek-v4-pro");
    EXPECT_EQ(AnswerModels::autoEngineDefault, "deepseek-v4-pro");
}

TEST(AnswerModelsTest, Lookup) {
    auto autoSpec = AnswerModels::spec("auto");
    // Stops the test here if the lookup fails, since the lines below dereference the optional.
    ASSERT_TRUE(autoSpec.has_value());
    EXPECT_EQ(autoSpec->displayName, "Auto");
    EXPECT_EQ(autoSpec->vendor, "ostrel");
    EXPECT_EQ(autoSpec->evaluatedOn, std::nullopt);
    // Ids match exactly: neither case nor surrounding space is forgiven.
    EXPECT_FALSE(AnswerModels::spec("AUTO").has_value());
    EXPECT_FALSE(AnswerModels::spec(" auto").has_value());
    EXPECT_FALSE(AnswerModels::spec("").has_value());
    auto opus = AnswerModels::spec("claude-opus-4-6");
    ASSERT_TRUE(opus.has_value());
    // Lookup also finds models that are neither selectable nor listed, so a found spec does not
    // mean it can be offered.
    EXPECT_FALSE(opus->selectable);
    EXPECT_FALSE(opus->listed);
    EXPECT_EQ(opus->tier, AnswerModelTier::deep);
    EXPECT_EQ(AnswerModels::spec("deepseek-v4-pro")->evaluatedOn, "2026-09-12");
    EXPECT_EQ(answerModelTierFromRawValue("deep"), AnswerModelTier::deep);
    EXPECT_FALSE(answerModelTierFromRawValue("Deep").has_value());
    EXPECT_EQ(rawValue(AnswerModelTier::standard), "standard");
}

} // namespace
} // namespace ostrel
