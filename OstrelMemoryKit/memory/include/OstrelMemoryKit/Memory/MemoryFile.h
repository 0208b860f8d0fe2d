// The engine's Markdown file for one person ("People") or thread ("Threads"):
// a front matter naming the entity, one engine region holding the rendered
// consolidate output, and the user's human tail ("## Notes", "## Corrections"),
// which a re-render keeps byte for byte. Also the front-matter value writer
// and reader every engine-owned Markdown file shares. No file input or output.
//
// Every value written into the front matter or the region goes through
// EngineRegion::singleLine first, so no value can add a line, close the front
// matter early or forge a marker; a region line starting with "#" is
// escaped so it cannot pose as a heading of the human tail.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelMemoryKit/Foundations/Corrections.h"
#include "OstrelMemoryKit/Land/LandOutput.h"
#include "OstrelMemoryKit/Memory/ConsolidateOutput.h"
#include "OstrelPlatform/Time.h"

namespace ostrel {

struct MemoryFileMeta {
    std::string title{};
    LandMemoryFact::Kind kind = LandMemoryFact::Kind::person;
    std::string key{};
    std::vector<std::string> aliases{};
    std::string firstSeen{}; // "yyyy-MM-dd", as given
    std::string lastSeen{};
    int64_t meetings = 0;                // also the open line's sources count
    std::optional<std::string> series{}; // threads only; "recurring" when absent
    std::vector<std::string> members{};  // written for threads only
    bool operator==(const MemoryFileMeta&) const = default;
};

struct MemoryFile {
    MemoryFile() = delete;

    struct Parsed {
        MemoryFileMeta meta;
        std::string engineText; // "" when the file has no readable region
        std::vector<Correction> corrections;
        bool operator==(const Parsed&) const = default;
    };

    static constexpr std::string_view source = "Ostrel Memory";
    static constexpr std::string_view humanTail =
        "\n## Notes\n(Yours. Ostrel never edits below its markers.)\n\n## Corrections\n";
    static constexpr std::string_view closingLine = "Ask your Claude to go further.";

    // The whole new file text. With `existing` text that is not blank, only
    // its front matter and region are replaced and everything else stays
    // (with every CR LF, also one that removing a pair leaves, made LF);
    // absent when that text has no region EngineRegion::parse accepts, and
    // for a blank key, which parse would refuse. Keys
    // are not compared: a key may change between runs. Note that "A/B" and
    // "A:B" share one fileName(); the host checks parse(existing)->meta.key.
    static std::optional<std::string> render(const MemoryFileMeta& meta, const ConsolidateOutput& output,
                                             std::string_view writer, platform::Instant at,
                                             std::optional<std::string_view> existing = std::nullopt);

    // Absent unless the text declares itself and has a non-empty front matter
    // with kind "person" or "thread" and a key. Never fails on the region or
    // the corrections.
    static std::optional<Parsed> parse(std::string_view text);

    // From the opening "---" to the closing "---", no line feed after it.
    static std::string frontmatter(const MemoryFileMeta& meta);
    // The region body, ending with a line feed; shaped by output.kind.
    static std::string regionContent(const ConsolidateOutput& output);

    // Begins "---\n" and holds "\nsource: Ostrel Memory\n" (after CR LF -> LF).
    static bool declares(std::string_view text);

    // The value of `line` when it begins with `key` and ":": the rest trimmed
    // of blanks and tabs, and a double-quoted value unquoted (each \" becomes ").
    static std::optional<std::string> value(std::string_view key, std::string_view line);

    // The front-matter quoting: a value holding ':', '#', '\'' or '"', or
    // beginning with '[', goes between double quotes with '\' before each
    // inner '"'; any other value (the empty one too) is returned unchanged.
    static std::string quoted(std::string_view value);
    // quoted(EngineRegion::singleLine(value)): what every writer puts after "key: ".
    static std::string frontMatterValue(std::string_view value);

    // '/', ':' and '\' become '-', as do C0 controls and DEL; trimmed of
    // white space and line ends; "Unnamed" when empty; at most 80 clusters;
    // then ".md".
    static std::string fileName(std::string_view display);
    // "People" or "Threads".
    static std::string_view subfolder(LandMemoryFact::Kind kind);
};

} // namespace ostrel
