// The three correction lines a user types under "## Corrections" in a
// next-move file to settle a move by hand: done on a day, discard, restore.
// A grammar of its own, apart from the memory files' seven forms.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrel {

// A move's state as a next-move file shows it (NextMoveFile::State).
enum class NextMoveFileState { open, done, discarded };

struct MoveCorrection {
    struct Done {
        std::string id{};
        std::string on{}; // "yyyy-MM-dd" by shape, not checked as a day
        bool operator==(const Done&) const = default;
    };
    struct Discard {
        std::string id{};
        bool operator==(const Discard&) const = default;
    };
    struct Restore {
        std::string id{};
        bool operator==(const Restore&) const = default;
    };

    std::variant<Done, Discard, Restore> value{Discard{}};

    static MoveCorrection done(std::string id, std::string on) {
        return MoveCorrection{Done{std::move(id), std::move(on)}};
    }
    static MoveCorrection discard(std::string id) { return MoveCorrection{Discard{std::move(id)}}; }
    static MoveCorrection restore(std::string id) { return MoveCorrection{Restore{std::move(id)}}; }

    // The move id of any case.
    const std::string& id() const;

    bool operator==(const MoveCorrection&) const = default;
};

struct MoveCorrections {
    MoveCorrections() = delete;

    // "- done: <id> on <date>", "- discard: <id>", "- restore: <id>", one per
    // LF-separated line; the keyword in any letter case, the id plausible
    // (MoveID::isPlausible), the date of the \d{4}-\d{2}-\d{2} shape. Other
    // lines are skipped silently.
    static std::vector<MoveCorrection> parse(std::string_view body);
    // parse(Corrections::section(fileText)).
    static std::vector<MoveCorrection> parseIn(std::string_view fileText);
    // Line bodies without the dash: the inverse of parse once "- " is put back.
    static std::vector<std::string> lines(const std::vector<MoveCorrection>& corrections);
    // The state after the corrections: the last one naming `moveId` exactly
    // decides (done, discarded, open); others change nothing.
    static NextMoveFileState apply(const std::vector<MoveCorrection>& corrections, NextMoveFileState state,
                                   std::string_view moveId);
};

} // namespace ostrel
