// Reading the text inside an engine region: its "## " sections, each with
// its list lines and prose, and one list line with its cited sources, its
// "Reads as:" flag and its trailing follow-up id. The reader of the line
// grammar MemoryFile::regionContent writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelPlatform/Regex.h"

namespace ostrel {

struct MemoryRegionParser {
    MemoryRegionParser() = delete;

    // One cited meeting. The region reader always fills `date`; the before
    // card's readers leave it empty for a tag without a date.
    struct Source {
        std::string title;
        std::string date;
        bool operator==(const Source&) const = default;
    };

    struct Line {
        std::string text;
        std::vector<Source> sources;
        bool readsAs = false;
        std::optional<std::string> followUpID;
        bool operator==(const Line&) const = default;
    };

    struct Section {
        std::string title;
        std::vector<Line> lines;
        std::string prose;
        bool operator==(const Section&) const = default;
    };

    // \[([^\[\]]+?), (\d{4}-\d{2}-\d{2})\] and " · id (c-[0-9a-f]{8})\s*$",
    // built once on first use: a tag and a follow-up id as a line without
    // the writer's escapes holds them (parseLine reads those escapes too).
    static const platform::Regex& sourceRE();
    static const platform::Regex& idRE();

    // The "## " sections of a region text in order; "(none)", the closing
    // line, empty lines and lines before the first heading belong to none.
    static std::vector<Section> sections(std::string_view region);

    // A "- " line; absent for any other line and for one with no text left
    // once its id and sources are taken off. The backslashes MemoryFile puts
    // where this reading would go wrong are taken off again.
    static std::optional<Line> parseLine(std::string_view line);
};

} // namespace ostrel
