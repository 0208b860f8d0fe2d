// The model catalogue table and its filtered views.
#include "OstrelAnswerKit/AnswerModels.h"

namespace ostrel {

// The model catalogue is one table, built on first use, from which the two filtered lists are
// copied once and every lookup is answered. The lists and the table are function-local statics, so
// the references handed out stay valid for the rest of the program and callers can keep them. Tier
// words convert both ways, but the write side maps whatever is not deep to "standard", while the
// read side refuses unknown words.
std::string_view rawValue(AnswerModelTier tier) { return tier == AnswerModelTier::deep ? "deep" : "standard"; }

std::optional<AnswerModelTier> answerModelTierFromRawValue(std::string_view raw) {
    if (raw == "standard") return AnswerModelTier::standard;
    if (raw == "deep") return AnswerModelTier::deep;
    return std::nullopt;
}

// Row order is the order that listed() and offlineSelectable() show, since both walk this table
// from front to back. The ids named by autoAnswerDefault and autoEngineDefault need a row here, or
// spec() finds nothing for them.
const std::vector<AnswerModelSpec>& AnswerModels::all() {
    using T = AnswerModelTier;
    static const std::string evaluated = "2026-09-11";
    static const std::vector<AnswerModelSpec> entries{
        {"auto", "Auto", "ostrel", T::standard, true, true, std::nullopt},
        {"claude-sonnet-4-6", "Sonnet 4.6", "anthropic", T::standard, true, true, evaluated},
        {"claude-sonnet-5", "Sonnet 5", "anthropic", T::standard, true, true, evaluated},
        {"claude-opus-4-6", "Opus 4.6", "anthropic", T::deep, false, false, evaluated},
        {"claude-opus-4-8", "Opus 4.8", "anthropic", T::deep, false, false, evaluated},
        {"claude-opus-5", "Opus 5", "anthropic", T::deep, true, true, evaluated},
        {"gpt-5", "GPT-5", "openai", T::standard, true, true, std::nullopt},
        {"claude-haiku-4-5", "Haiku 4.5", "anthropic", T::standard, false, false, std::nullopt},
        {"deepseek-v4-flash", "DeepSeek V4 Flash", "deepseek", T::standard, false, false, std::nullopt},
        {"deepseek-v4-pro", "DeepSeek V4 Pro", "deepseek", T::standard, true, false, std::string("2026-09-12")},
        {"deepseek-v3-2", "DeepSeek V3.2", "deepseek", T::standard, false, false, std::nullopt},
        {"kimi-k2-5", "Kimi K2.5", "moonshot", T::standard, true, true, std::nullopt},
    };
    return entries;
}

// The filter runs on the first call only and keeps copies of the rows. "deepseek-v4-pro" is
// selectable but not listed, so it is left out here and yet appears in offlineSelectable().
const std::vector<AnswerModelSpec>& AnswerModels::listed() {
    static const std::vector<AnswerModelSpec> entries = [] {
        std::vector<AnswerModelSpec> out;
        for (const AnswerModelSpec& spec : all()) {
            if (spec.listed && spec.selectable) out.push_back(spec);
        }
        return out;
    }();
    return entries;
}

const std::vector<AnswerModelSpec>& AnswerModels::offlineSelectable() {
    static const std::vector<AnswerModelSpec> entries = [] {
        std::vector<AnswerModelSpec> out;
        for (const AnswerModelSpec& spec : all()) {
            if (spec.selectable) out.push_back(spec);
        }
        return out;
    }();
    return entries;
}

// Searches the whole table, so a retired id such as "claude-opus-4-6" still resolves. The result
// is a copy; changing it leaves the catalogue as it was.
std::optional<AnswerModelSpec> AnswerModels::spec(std::string_view id) {
    for (const AnswerModelSpec& entry : all()) {
        if (entry.id == id) return entry;
    }
    return std::nullopt;
}

} // namespace ostrel
