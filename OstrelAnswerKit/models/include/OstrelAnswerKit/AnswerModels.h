// The built-in catalogue of the language models that write answers and the
// memory engine's outputs. It only names them; nothing here talks to a model.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

enum class AnswerModelTier { standard, deep };

std::string_view rawValue(AnswerModelTier tier);
// Exactly "standard" or "deep".
std::optional<AnswerModelTier> answerModelTierFromRawValue(std::string_view raw);

struct AnswerModelSpec {
    std::string id;
    std::string displayName;
    std::string vendor; // lower case
    AnswerModelTier tier = AnswerModelTier::standard;
    bool selectable = false;
    bool listed = false;
    std::optional<std::string> evaluatedOn; // "yyyy-MM-dd"

    bool operator==(const AnswerModelSpec&) const = default;
};

struct AnswerModels {
    AnswerModels() = delete;

    static constexpr std::string_view autoAnswerDefault = "deepseek-v4-pro";
    static constexpr std::string_view autoEngineDefault = "deepseek-v4-pro";

    // The twelve entries in catalogue order.
    static const std::vector<AnswerModelSpec>& all();
    // Entries both listed and selectable, in catalogue order.
    static const std::vector<AnswerModelSpec>& listed();
    // Selectable entries, in catalogue order.
    static const std::vector<AnswerModelSpec>& offlineSelectable();
    // Exact, case-sensitive lookup ignoring both flags; nothing when absent.
    static std::optional<AnswerModelSpec> spec(std::string_view id);
};

} // namespace ostrel
