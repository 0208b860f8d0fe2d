// The user's "## Corrections" section of an engine-owned file: one parsed line
// (`Correction`, seven forms) and the namespace that cuts the section out of
// a file, parses and writes its lines, and filters them for the model stages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// One correction line. `kind` says which fields carry something; the others
// stay empty, so the defaulted equality compares exactly the carried texts.
struct Correction {
    enum class Kind { notACommitment, alias, Not, done, reword, important, isPrivate };

    Kind kind = Kind::isPrivate;
    std::string id;   // notACommitment, done, reword, important: the commitment id as typed
    std::string name; // alias, Not
    std::string on;   // done: the "yyyy-MM-dd" day
    std::string what; // reword: the user's wording

    static Correction notACommitment(std::string id) { return {Kind::notACommitment, std::move(id), {}, {}, {}}; }
    static Correction alias(std::string name) { return {Kind::alias, {}, std::move(name), {}, {}}; }
    static Correction Not(std::string name) { return {Kind::Not, {}, std::move(name), {}, {}}; }
    static Correction done(std::string id, std::string on) {
        return {Kind::done, std::move(id), {}, std::move(on), {}};
    }
    static Correction reword(std::string id, std::string what) {
        return {Kind::reword, std::move(id), {}, {}, std::move(what)};
    }
    static Correction important(std::string id) { return {Kind::important, std::move(id), {}, {}, {}}; }
    static Correction isPrivate() { return {Kind::isPrivate, {}, {}, {}, {}}; }

    bool operator==(const Correction&) const = default;
};

struct Corrections {
    Corrections() = delete;

    static constexpr std::string_view heading = "## Corrections";

    // The body below the first line that is exactly "## Corrections" (after
    // CR LF becomes LF), up to the next "\n## " or the end; "" without one.
    static std::string section(std::string_view fileText);

    // The valid "- …" lines of a section body, in order, duplicates kept.
    // Keywords match ASCII-case-insensitively; every other line is skipped.
    // Lines are split at LF only (a CR stays part of its line).
    static std::vector<Correction> parse(std::string_view body);
    // parse(section(fileText)).
    static std::vector<Correction> parseIn(std::string_view fileText);

    // One line per value, without the list dash: the inverse of parse().
    static std::vector<std::string> lines(const std::vector<Correction>& corrections);

    // The list without `important` values (those never reach a model).
    static std::vector<Correction> forRecipe(const std::vector<Correction>& corrections);

    // Ten characters of the shape \d{4}-\d{2}-\d{2} (ICU's \d: any decimal
    // digit); no calendar check.
    static bool isISODate(std::string_view text);
};

} // namespace ostrel
