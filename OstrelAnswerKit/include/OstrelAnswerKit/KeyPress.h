// One press of the global key in another application's text field: what the
// press does (planning against the meetings the window points to), where its
// draft lands and what it replaces, how undo restores the field, the progress
// marks shown meanwhile and the source line under the draft.
//
// Positions in a field are UTF-16 code units. Every operation that reads a
// selection clamps it into the text (a start past the end becomes an empty
// selection) and moves an offset that falls inside a surrogate pair to the
// start of that pair, so cut texts stay valid UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "OstrelPlatform/JsonFwd.h"
#include "OstrelPlatform/Regex.h"

namespace ostrel {

struct KeyPress {
    KeyPress() = delete;

    // ---- Planning -------------------------------------------------------------

    // The field at the moment of the press.
    struct Press {
        std::string text;
        int64_t selStart = 0; // UTF-16 offsets
        int64_t selEnd = 0;   // exclusive
        bool operator==(const Press&) const = default;
    };

    // One meeting a press may draw on; its identity is `id`.
    struct MeetingCandidate {
        std::string id; // the transcript's path
        std::string title;
        std::string date;               // "yyyy-MM-dd"
        std::vector<std::string> terms; // lower-case words that identify it
        bool operator==(const MeetingCandidate&) const = default;
    };

    // The meetings the window points to, newest first, at most four.
    struct World {
        std::vector<MeetingCandidate> candidates;
        bool operator==(const World&) const = default;
    };

    enum class Kind { empty, instruction, selection, skill, ambiguous, guess, unchanged };

    struct Plan {
        Kind kind = Kind::empty;
        std::optional<std::string> skill{};   // a skill request's name, lower-cased
        std::optional<std::string> request{}; // after the name, trimmed ("" for none)
        std::optional<MeetingCandidate> matched{};
        std::optional<std::vector<MeetingCandidate>> choices{}; // ambiguous: in world order
        std::optional<Kind> asked{};                            // ambiguous: the kind once chosen
        std::optional<std::string> lookedAt{};                  // guess: what it is drawn from
        bool operator==(const Plan&) const = default;
    };

    struct SkillText {
        std::string skill;                  // as typed
        std::optional<std::string> request; // as captured, untrimmed
        bool operator==(const SkillText&) const = default;
    };

    static constexpr int64_t matchMin = 1;         // terms a press's words must hit
    static constexpr int64_t instructionMax = 140; // longest instruction, UTF-16 units

    // "^/([a-z0-9-]+)(?:\s+([\s\S]*))?$", case-insensitive.
    static const platform::Regex& skillPattern();
    // "^/([a-z0-9-]*)$", case-insensitive.
    static const platform::Regex& slashQueryPattern();

    static Plan plan(const World& world, const Press& press);
    // Lower-cased, split at any Unicode white space, empty pieces dropped.
    static std::vector<std::string> words(std::string_view text);
    // The candidates, in order, with a term that contains one of the words of
    // three or more UTF-16 units or is contained in one.
    static std::vector<MeetingCandidate> fitting(const std::vector<MeetingCandidate>& candidates,
                                                 const std::vector<std::string>& words);
    // An ambiguous plan after the user's choice; any other plan unchanged.
    static Plan resolveAsked(const Plan& plan, const MeetingCandidate& chosen);
    // The plan for a press with a meeting the user picked, without matching.
    static Plan pulled(const Press& press, const MeetingCandidate& chosen);
    static std::optional<SkillText> skillText(std::string_view text);
    // The partly typed skill name of "/name" (untrimmed text); "" for "/".
    static std::optional<std::string> slashQuery(std::string_view text);
    // The text between two UTF-16 offsets, clamped.
    static std::string slice(std::string_view text, int64_t start, int64_t end);

    // ---- Drafts, landing and marks ----------------------------------------------

    struct FieldSnapshot {
        std::string text;
        int64_t selStart = 0;
        int64_t selEnd = 0; // equal to selStart when nothing is selected
        bool operator==(const FieldSnapshot&) const = default;
    };

    struct Landing {
        std::string text;
        int64_t selStart = 0;
        int64_t selEnd = 0;
        bool operator==(const Landing&) const = default;
    };

    struct Drafts {
        std::string draft;     // empty and instruction
        std::string selection; // selection
        std::string skill;     // skill
        std::optional<std::string> guess{};
        bool operator==(const Drafts&) const = default;

        // One text for every kind.
        static Drafts single(const std::string& text) { return Drafts{text, text, text, text}; }
    };

    enum class MarkPhase { looking, reading, guess, almost, writing, asked };

    // Where a draft came from: a meeting, or a guess.
    struct SourceLine {
        struct Meeting {
            std::string id;
            std::string label;
            bool operator==(const Meeting&) const = default;
        };
        struct Guess {
            std::string label;
            bool operator==(const Guess&) const = default;
        };
        std::variant<Meeting, Guess> value;

        static SourceLine meeting(std::string id, std::string label) {
            return SourceLine{Meeting{std::move(id), std::move(label)}};
        }
        static SourceLine guess(std::string label) { return SourceLine{Guess{std::move(label)}}; }
        const std::string& label() const;
        bool operator==(const SourceLine&) const = default;
    };

    // A UTF-16 range, start inclusive, end exclusive.
    using Range = std::pair<int64_t, int64_t>;

    static constexpr double doubleTapWindow = 0.3; // seconds
    static constexpr std::string_view bestGuess = "Here's my best guess";

    // The right Command key, no repeat, and at most the window (with a
    // billionth of a second's tolerance) since the previous tap; a negative
    // difference counts too.
    static bool isDoubleTap(bool isRightCommand, bool isRepeat, std::optional<double> last, double now);
    static std::optional<Landing> landing(const Plan& plan, const FieldSnapshot& before, const Drafts& drafts);
    static std::optional<Range> replacedRange(const Plan& plan, const FieldSnapshot& before);
    static std::optional<FieldSnapshot> undo(const Plan& plan, const FieldSnapshot& before);
    static std::vector<MarkPhase> markPhases(const Plan& plan);
    static std::string_view markLabel(MarkPhase phase);
    static std::optional<SourceLine> source(const Plan& plan, const std::optional<std::string>& threadName);
    // "2025-03-04" -> "Mar 4"; anything else unchanged.
    static std::string formatDate(std::string_view day);
};

std::string_view rawValue(KeyPress::Kind kind);
std::string_view rawValue(KeyPress::MarkPhase phase);
std::optional<KeyPress::Kind> keyPressKindFromRawValue(std::string_view raw);
std::optional<KeyPress::MarkPhase> markPhaseFromRawValue(std::string_view raw);
const std::vector<KeyPress::Kind>& allKeyPressKinds();
const std::vector<KeyPress::MarkPhase>& allMarkPhases();

// Bare raw-value strings; decoding throws platform::JsonDecodingError for
// anything else.
platform::Json toJson(KeyPress::Kind kind);
platform::Json toJson(KeyPress::MarkPhase phase);
KeyPress::Kind keyPressKindFromJson(const platform::Json& json);
KeyPress::MarkPhase markPhaseFromJson(const platform::Json& json);

// {"id", "title", "date", "terms"}, all required on reading.
platform::Json toJson(const KeyPress::MeetingCandidate& candidate);
KeyPress::MeetingCandidate meetingCandidateFromJson(const platform::Json& json);
// {"text", "selStart", "selEnd"}, all required on reading.
platform::Json toJson(const KeyPress::FieldSnapshot& snapshot);
KeyPress::FieldSnapshot fieldSnapshotFromJson(const platform::Json& json);

} // namespace ostrel

template <>
struct std::hash<ostrel::KeyPress::MeetingCandidate> {
    size_t operator()(const ostrel::KeyPress::MeetingCandidate& candidate) const noexcept;
};

template <>
struct std::hash<ostrel::KeyPress::FieldSnapshot> {
    size_t operator()(const ostrel::KeyPress::FieldSnapshot& snapshot) const noexcept;
};
