/*
 * Computes a SHA-256 fingerprint in hex for each of four recipes from its version, system prompt
 * and output schema, joined by line feeds in that order. Changing a byte of one of them, or the
 * order, changes the fingerprint. Each value is computed on the first call and kept in a
 * function-local static, so later calls return a reference to the same string.
 */
#include "OstrelMemoryKit/Foundations/EngineRecipes.h"

#include "OstrelPlatform/Hash.h"

namespace ostrel::EngineRecipes {
namespace {

std::string recipeFingerprint(std::string_view tag, std::string_view prompt, std::string_view schema) {
    std::string recipe;
    recipe.reserve(tag.size() + prompt.size() + schema.size() + 2);
    recipe.append(tag).append("\n").append(prompt).append("\n").append(schema);
    return platform::sha256Hex(recipe);
}

} // namespace

const std::string& landSHA256() {
    static const std::string value = recipeFingerprint(landVersion, landSystemPrompt, landOutputSchemaJSON);
    return value;
}

const std::string& consolidateSHA256() {
    static const std::string value =
        recipeFingerprint(consolidateVersion, consolidateSystemPrompt, consolidateOutputSchemaJSON);
    return value;
}

const std::string& beforeSHA256() {
    static const std::string value = recipeFingerprint(beforeVersion, beforeSystemPrompt, beforeOutputSchemaJSON);
    return value;
}

const std::string& prepareSHA256() {
    static const std::string value = recipeFingerprint(prepareVersion, prepareSystemPrompt, prepareOutputSchemaJSON);
    return value;
}

} // namespace ostrel::EngineRecipes
