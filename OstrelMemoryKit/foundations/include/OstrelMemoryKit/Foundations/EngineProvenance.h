// Who wrote an engine notes block: the provenance record behind its human
// line and its machine line (an HTML comment the engine reads back), the
// writer's display name from a model id, and whose the block is now.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "OstrelPlatform/Time.h"

namespace ostrel {

struct EngineProvenance {
    // How the engine reached the model that wrote the block.
    enum class Route { ostrel, ownKey, claudeCode };
    static constexpr std::array<Route, 3> allRoutes{Route::ostrel, Route::ownKey, Route::claudeCode};
    // "ostrel", "ownKey", "claudeCode".
    static std::string_view rawValue(Route route);
    // Exact comparison; any other text makes no route.
    static std::optional<Route> routeFromRawValue(std::string_view raw);

    // The start of every machine line (note the trailing blank).
    static constexpr std::string_view machinePrefix = "<!-- ostrel:written-by ";

    Route route = Route::ostrel;
    std::string model; // the model id as the writer passed it
    platform::Instant at;
    int64_t version = 1;
    std::optional<platform::Instant> edited; // set by notes-block editing

    EngineProvenance() = default;
    EngineProvenance(Route route, std::string model, platform::Instant at, int64_t version,
                     std::optional<platform::Instant> edited = std::nullopt)
        : route(route), model(std::move(model)), at(at), version(version), edited(edited) {}

    // `<!-- ostrel:written-by route="…" model="…" at="…" v="…" [edited="…"] -->`,
    // times in UTC to the second. The model is escaped like a region's `by`
    // so that it can neither end the attribute nor split the line.
    std::string machineLine() const;
    // "_Written by <writer> <route phrase> on Mar 4, 2026. Regenerate or
    // delete any time._", the day of `at` taken in `timeZone` (an Olson id or
    // "UTC"); the writer name is kept on one line.
    std::string humanLine(const std::string& timeZone) const;
    // "Written by <writer> <route phrase>".
    std::string byline() const;

    static std::string_view routePhrase(Route route);
    // "Claude Sonnet 4.6" for Claude ids, else the model catalogue's display
    // name (unlisted entries as the "auto" entry's), else "an AI model".
    static std::string writerName(std::string_view model);

    // Reads a machine line (trimmed of blanks and tabs); absent unless it has
    // a known route and a non-empty model. A missing or unreadable `at` reads
    // as the distant past (0001-01-01T00:00:00Z), a bad `v` as 1, a bad
    // `edited` as absent.
    static std::optional<EngineProvenance> parse(std::string_view machineLine);

    // The instant a machine line without a readable `at` is given.
    static platform::Instant distantPast();

    bool operator==(const EngineProvenance&) const = default;
};

// Whose a transcript's machine-written block is, asked before the engine
// writes a meeting's notes again.
struct NotesOwnership {
    enum class Kind {
        engine,  // written by the engine, not edited since
        user,    // written by the engine, then edited: provenance->edited is set
        absent,  // no machine-written block
        foreign, // a block without a readable machine line
    };

    Kind kind = Kind::absent;
    std::optional<EngineProvenance> provenance; // for engine and user only

    static NotesOwnership engine(EngineProvenance p) { return {Kind::engine, std::move(p)}; }
    static NotesOwnership user(EngineProvenance p) { return {Kind::user, std::move(p)}; }
    static NotesOwnership absent() { return {Kind::absent, std::nullopt}; }
    static NotesOwnership foreign() { return {Kind::foreign, std::nullopt}; }

    // From the whole transcript text: no block is absent; a block whose last
    // machine line is missing or unreadable is foreign.
    static NotesOwnership classify(std::string_view markdown);

    // True for engine and absent: the block may be (re)written.
    bool engineMayWrite() const { return kind == Kind::engine || kind == Kind::absent; }

    bool operator==(const NotesOwnership&) const = default;
};

} // namespace ostrel
