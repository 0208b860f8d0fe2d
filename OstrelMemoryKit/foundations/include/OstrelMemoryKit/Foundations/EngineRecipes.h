// The recipe of each model stage the host runs (land, consolidate, before,
// prepare): a version tag the host stores with each result, a fingerprint of
// the recipe, the system prompt and the JSON Schema (draft 2020-12) of the
// model's output. The prompts and schemas are the contract between the
// engine's decoders and the model: changing a rule or a bound without bumping
// the tag changes what stored results mean.
#pragma once

#include <string>
#include <string_view>

namespace ostrel::EngineRecipes {

// Each fingerprint is the SHA-256 (64 lower-case hex digits) of the tag, a
// line feed, the prompt, a line feed and the schema, computed once on first
// use, so it changes exactly when the recipe it names does.
const std::string& landSHA256();
const std::string& consolidateSHA256();
const std::string& beforeSHA256();
const std::string& prepareSHA256();

inline constexpr std::string_view landVersion = "land/v2";
inline constexpr std::string_view consolidateVersion = "consolidate/v1";
inline constexpr std::string_view beforeVersion = "before/v1";
inline constexpr std::string_view prepareVersion = "prepare/v1";

// The prompts and schemas are the files <stage>.prompt.md and
// <stage>.schema.json in OstrelMemoryKit/foundations/recipes/, compiled in
// byte for byte when the library is built (none has a final line feed, and
// an editor that adds one changes the fingerprint).
extern const std::string_view landSystemPrompt;
extern const std::string_view consolidateSystemPrompt;
extern const std::string_view beforeSystemPrompt;
extern const std::string_view prepareSystemPrompt;

extern const std::string_view landOutputSchemaJSON;
extern const std::string_view consolidateOutputSchemaJSON;
extern const std::string_view beforeOutputSchemaJSON;
extern const std::string_view prepareOutputSchemaJSON;

} // namespace ostrel::EngineRecipes
