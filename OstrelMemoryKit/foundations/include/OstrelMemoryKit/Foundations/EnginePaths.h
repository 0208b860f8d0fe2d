// The memory engine's fixed folder and file names, relative to the transcripts
// folder with "/" separators, and the `source:` values by which its own
// Markdown files declare themselves.
#pragma once

#include <array>
#include <string_view>

namespace ostrel {

struct EnginePaths {
    EnginePaths() = delete;

    static constexpr std::string_view defaultMemoryFolderName = "Memory";
    static constexpr std::string_view hiddenFolderName = ".ostrel";
    static constexpr std::string_view landFolder = ".ostrel/land";       // <meeting key>.json
    static constexpr std::string_view prepareFolder = ".ostrel/prepare"; // <meeting key>.json
    static constexpr std::string_view movesFolder = ".ostrel/moves";     // <move id>.json
    static constexpr std::string_view engineFolder = ".ostrel/engine";
    // The desktop application's bookkeeping files; nothing here reads them.
    static constexpr std::string_view jobsFile = ".ostrel/engine/jobs.json";
    static constexpr std::string_view catchUpFile = ".ostrel/engine/catchup.json";
    static constexpr std::string_view aliasesFile = ".ostrel/engine/aliases.json";
    static constexpr std::string_view followUpsFileName = "Follow Ups.md";
    static constexpr std::string_view nextMovesFolder = "Next Moves"; // inside the memory folder

    static constexpr std::string_view followUpsSource = "Ostrel Follow Ups";
    static constexpr std::string_view memorySource = "Ostrel Memory";
    static constexpr std::string_view beforeSource = "Ostrel Before";
    static constexpr std::string_view nextMoveSource = "Ostrel Next Move";
    static constexpr std::array<std::string_view, 4> engineSources{followUpsSource, memorySource, beforeSource,
                                                                   nextMoveSource};

    // True when, after CR LF becomes LF, the text holds LF "source: <value>" LF
    // for one of engineSources: exact case, one blank, nothing else on the
    // line, and never on the first line.
    static bool declaresEngineFile(std::string_view text);
};

} // namespace ostrel
