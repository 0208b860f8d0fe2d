// The stored form of one move's state: a JSON file per move in
// EnginePaths::movesFolder, with a schema tag and the meeting key, without the
// preparation status (the reader supplies it), holding the newest 200 events.
// Nothing here touches the file system; the host writes the bytes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelMemoryKit/Moves/MoveState.h"

namespace ostrel {

struct MoveStateRecord {
    static constexpr std::string_view schemaTag = "ostrel/move-state/v1";
    static constexpr size_t eventCap = 200;

    std::string schema{schemaTag};
    std::string moveId{};
    std::string sourceId{};
    std::vector<Revision> revisions{};
    int64_t current = 0; // as stored: may name no revision
    std::optional<int64_t> candidate{};
    std::map<std::string, std::string> edits{};
    std::map<std::string, std::string> conflicts{};
    Delivery delivery{};
    std::optional<std::string> copiedAt{};
    Obligation obligation = Obligation::open;
    std::optional<DoneBy> doneBy{};
    bool dismissed = false;
    std::vector<MoveEvent> events{};

    bool operator==(const MoveStateRecord&) const = default;

    class DecodeError;

    // The state's fields but `preparation`, its newest 200 events.
    static MoveStateRecord fromState(const MoveState& state, std::string sourceId);
    // The record's fields with the given preparation; events as they are.
    MoveState state(Preparation preparation) const;

    // Pretty-printed, sorted keys, bare slashes (the tag stands letter for
    // letter); "candidate", "copiedAt" and "doneBy" only when present; events
    // written in full.
    static std::string encode(const MoveStateRecord& record);
    // Lenient where the format says so ("schema" missing or null is the tag;
    // "sourceId", "edits", "conflicts", "delivery", "obligation", "dismissed"
    // and "events" default), strict on types; "moveId", "revisions" and
    // "current" are required. Of more than 200 events the newest 200 are
    // kept. The schema is compared last. Throws platform::JsonDecodingError
    // (key path of the first failing key in field order) or DecodeError.
    static MoveStateRecord decode(std::string_view bytes);

    // The id and ".json"; absent unless MoveID::isPlausible holds and the id
    // holds no "/", "\" or NUL, so no stored or typed id can leave the folder.
    static std::optional<std::string> fileName(std::string_view moveId);
};

class MoveStateRecord::DecodeError : public std::runtime_error {
public:
    enum class Case { unsupportedSchema };

    static DecodeError unsupportedSchema(std::string found);

    bool operator==(const DecodeError& other) const { return errorCase == other.errorCase && found == other.found; }

    Case errorCase;
    std::string found; // the schema text in the file

private:
    DecodeError(Case errorCase, std::string found);
};

} // namespace ostrel
