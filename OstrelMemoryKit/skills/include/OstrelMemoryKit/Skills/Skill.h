// The value types of the skills library: a skill with its output kind and
// origin, the kept layout of the SKILL.md it was read from, the failure value
// with its fixed sentences, import entries, drafts and patches, and where a
// skill's file lives.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelPlatform/Json.h"
#include "OstrelPlatform/Time.h"

namespace ostrel {

// What a skill produces.
enum class SkillOutput { email, post, invite, prompt, doc };

std::string_view rawValue(SkillOutput output);
// Exact, case-sensitive; nothing for any other text.
std::optional<SkillOutput> skillOutputFromRawValue(std::string_view raw);
// In declaration order, the order the reader matches output words in.
const std::vector<SkillOutput>& allSkillOutputs();

// Where a skill comes from; never read from the file.
enum class SkillOrigin { builtin, yours };

std::string_view rawValue(SkillOrigin origin);
std::optional<SkillOrigin> skillOriginFromRawValue(std::string_view raw);
const std::vector<SkillOrigin>& allSkillOrigins();

// A single string. Decoding throws platform::JsonDecodingError (dataCorrupted
// for an unknown text, typeMismatch for a non-string).
platform::Json toJson(SkillOutput output);
SkillOutput skillOutputFromJson(const platform::Json& json);
platform::Json toJson(SkillOrigin origin);
SkillOrigin skillOriginFromJson(const platform::Json& json);

// One group of front-matter lines: a top-level key line with the blank and
// indented lines that continue it, or a single comment or blank line.
struct FrontmatterEntry {
    std::optional<std::string> key; // as written; absent for a comment or lone blank line
    std::vector<std::string> lines; // raw, without line endings
    bool operator==(const FrontmatterEntry&) const = default;
};

// What a lossless rewrite needs of the file a skill was read from. The fields
// rebuild the file exactly: `open`, every entry's lines and `close` joined with
// `eol`, then `eol` if `closeEol`, then `lead`, the prompt and `tail`.
struct SkillSource {
    // The values as decoded when the file was read; the writer compares the
    // skill's current values with them to decide which lines to rewrite.
    struct Read {
        std::string name;
        std::string description;
        std::string prompt;
        std::optional<std::string> output; // the output word before matching; absent when none
        bool operator==(const Read&) const = default;
    };

    std::string eol; // "\r\n" when the text holds that pair anywhere, else "\n"
    std::vector<FrontmatterEntry> entries;
    Read read;
    std::string open;  // the opening fence as written, byte-order mark and trailing white space kept
    std::string close; // the closing fence as written
    bool closeEol = false;
    std::string lead; // blank lines between the closing fence and the prompt
    std::string tail; // white space after the prompt
    bool operator==(const SkillSource&) const = default;
};

// One skill: a named prompt run as "/name request".
struct Skill {
    std::string name;
    std::string description;
    std::string prompt;
    SkillOutput output = SkillOutput::doc;
    SkillOrigin origin = SkillOrigin::yours;
    platform::Instant editedAt;
    bool runnable = true;              // false when a file path begins with "scripts/"
    std::vector<std::string> files;    // other files, relative to the skill's folder
    std::optional<SkillSource> source; // absent for a skill made in memory

    // The identity: two skills of one name are the same skill.
    const std::string& id() const { return name; }
    bool operator==(const Skill&) const = default;
};

// Why a file, folder or archive is not a usable skill; `reason` is shown to the user.
struct SkillProblem {
    std::string reason;

    SkillProblem() = default;
    explicit SkillProblem(std::string reason) : reason(std::move(reason)) {}
    bool operator==(const SkillProblem&) const = default;

    static const SkillProblem noFrontmatter;
    static const SkillProblem frontmatterNotClosed;
    static const SkillProblem frontmatterUnreadable;
    static const SkillProblem noName;
    static const SkillProblem nameUnreadable;
    static const SkillProblem noDescription;
    static const SkillProblem descriptionUnreadable;
    static const SkillProblem noSkillFile;
    static const SkillProblem moreThanOneSkill;
    static const SkillProblem skillFileUnreadable;
    static const SkillProblem notASkill;
};

// One file offered for import: its "/"-separated path within the folder or
// archive, and its text (absent when it could not be read as text).
struct SkillFileEntry {
    std::string path;
    std::optional<std::string> text;
    bool operator==(const SkillFileEntry&) const = default;
};

// What the library creates a skill from; the name is derived from the title.
struct SkillDraft {
    std::string title;
    std::string description;
    std::string prompt;
    SkillOutput output = SkillOutput::doc;
    bool operator==(const SkillDraft&) const = default;
};

// An edit of a skill; an absent field leaves that part unchanged.
struct SkillPatch {
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> prompt;
    std::optional<SkillOutput> output;
    bool operator==(const SkillPatch&) const = default;
};

namespace SkillPaths {

// The skills folder inside the memory folder ("Skills").
std::string_view folderName();

// "<memory folder>/Skills/<name>/SKILL.md", relative to the transcripts folder.
// The memory folder's name is used as given; absent when the skill name is not
// a valid skill name, so a path built here never leaves the skills folder.
std::optional<std::string> relativeFile(std::string_view memoryFolderName, std::string_view name);

} // namespace SkillPaths

} // namespace ostrel
