// The lifecycle state kept beside every prepared move: which revision is shown,
// which newer one waits, the user's line edits and their conflicts, how the
// move left the system, whether its obligation is settled or the move was
// dismissed, how far its preparation has come, and a bounded event log. Plain
// values; MoveLifecycle builds and changes them. Also their JSON form, which
// the host may use (the stored form is MoveStateRecord).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "OstrelMemoryKit/Prepare/Revision.h"
#include "OstrelPlatform/Json.h"

namespace ostrel {

enum class Preparation { preparing, ready, failed, paused };
enum class Obligation { open, done };
// Who settled the obligation: the user, or the move's evidence.
enum class DoneBy { you, evidence };

enum class MoveEventKind {
    prepared,
    edited,
    copied,
    regenerated,
    revised,
    adopted,
    kept,
    dismissed,
    restored,
    done,
    reopened,
    failed,
    paused,
    retried,
    copyFailed,  // "copy-failed"
    usedNewLine, // "used-new-line"
    handedOff,   // "handed-off"
};

// Exact, case-sensitive words; the lists hold every case in order.
std::string_view rawValue(Preparation value);
std::optional<Preparation> preparationFromRawValue(std::string_view raw);
const std::vector<Preparation>& allPreparations();
std::string_view rawValue(Obligation value);
std::optional<Obligation> obligationFromRawValue(std::string_view raw);
const std::vector<Obligation>& allObligations();
std::string_view rawValue(DoneBy value);
std::optional<DoneBy> doneByFromRawValue(std::string_view raw);
const std::vector<DoneBy>& allDoneBys();
std::string_view rawValue(MoveEventKind value);
std::optional<MoveEventKind> moveEventKindFromRawValue(std::string_view raw);
const std::vector<MoveEventKind>& allMoveEventKinds();

// How the move last left the system.
struct Delivery {
    struct None {
        bool operator==(const None&) const = default;
    };
    struct Copied {
        bool operator==(const Copied&) const = default;
    };
    struct CopyFailed {
        bool operator==(const CopyFailed&) const = default;
    };
    struct HandedOff {
        std::string to{};
        bool operator==(const HandedOff&) const = default;
    };

    std::variant<None, Copied, CopyFailed, HandedOff> value{None{}};

    static Delivery none() { return Delivery{None{}}; }
    static Delivery copied() { return Delivery{Copied{}}; }
    static Delivery copyFailed() { return Delivery{CopyFailed{}}; }
    static Delivery handedOff(std::string to) { return Delivery{HandedOff{std::move(to)}}; }

    bool operator==(const Delivery&) const = default;
};

struct MoveEvent {
    std::string at{}; // the time text the action carried
    MoveEventKind kind = MoveEventKind::prepared;
    std::optional<std::string> note{}; // written as "detail"
    bool operator==(const MoveEvent&) const = default;
};

// An aggregate in field order, built with no check and no trimming; a state
// read from outside may hold a `current` or `candidate` that names no
// revision, and every reader of it must allow for that.
struct MoveState {
    static constexpr size_t eventCap = 200;

    std::string moveId{};
    Preparation preparation = Preparation::ready;
    std::vector<Revision> revisions{};
    int64_t current = 0;
    std::optional<int64_t> candidate{};
    std::map<std::string, std::string> edits{};     // line id -> the user's text
    std::map<std::string, std::string> conflicts{}; // line id -> the adopted revision's text
    Delivery delivery{};
    std::optional<std::string> copiedAt{};
    Obligation obligation = Obligation::open;
    std::optional<DoneBy> doneBy{};
    bool dismissed = false;
    std::vector<MoveEvent> events{};

    bool operator==(const MoveState&) const = default;

    // Pretty-printed, sorted keys, bare slashes; "candidate", "copiedAt" and
    // "doneBy" are left out when absent. Passes platform::JsonEncodingError
    // on (a text that is not UTF-8).
    static std::string encode(const MoveState& state);
    // Strict: every key but those three is required, nothing is defaulted.
    // Throws platform::JsonDecodingError naming the failing key path
    // ("events[3].kind", "delivery.to").
    static MoveState decode(std::string_view bytes);
};

// ---- JSON parts shared with the record ---------------------------------------
// A delivery is "none", "copied", "copy-failed" or {"kind":"handed-off","to":…};
// any other string or kind fails as dataCorrupted "unknown delivery <word>".
platform::Json toJson(const Delivery& delivery);
Delivery deliveryFromJson(const platform::Json& json);
// {"at", "kind", "detail"}; "detail" optional.
platform::Json toJson(const MoveEvent& event);
MoveEvent moveEventFromJson(const platform::Json& json);

} // namespace ostrel
