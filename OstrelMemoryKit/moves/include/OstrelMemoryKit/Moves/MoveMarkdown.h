// The plain text a user copies out of a resolved move (an email, an invite's
// text, or the prompt from the move's blocks, open items and the exchanges it
// cites), and the same pieces as the work text of a next-move file. Dates in
// en_US_POSIX and UTC, so the text does not depend on the user's settings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelMemoryKit/Moves/ResolvedMove.h"

namespace ostrel {

struct MoveMarkdown {
    MoveMarkdown() = delete;

    static constexpr std::string_view changedSuffix = " (changed since)";

    // Email for a message move with a draft, invite text for a hold move with
    // an invite, else the prompt text; always ends with a newline.
    static std::string render(const ResolvedMove& move, const std::optional<std::string>& userName);
    // The same choice without the exchanges and without the final newline.
    static std::string work(const ResolvedMove& move, const std::optional<std::string>& userName);
    static std::string kindLabel(MoveKind kind);
    // Header line and one "> " line per turn, no final newline; with `clip`
    // each quote is cut by FollowUpsFile::clipQuote.
    static std::string exchangeText(const ResolvedExchange& exchange, bool clip);
    // "mm:ss" below an hour, "h:mm:ss" from it; rounded half away from zero,
    // negatives as 0. Absent for no time, NaN, infinities and values that do
    // not fit 64 bits.
    static std::optional<std::string> stamp(std::optional<double> seconds);
    // ISODate::shortForm and ", yyyy".
    static std::string withYear(std::string_view date);

    static std::string emailText(const ResolvedMove& move, const std::optional<std::string>& userName);
    static std::string inviteText(const ResolvedMove& move);
    static std::string promptText(const ResolvedMove& move);
    static std::vector<std::string> promptPieces(const ResolvedMove& move);
    // "Wednesday, Mar 11" for a real day, else the text unchanged.
    static std::string longDay(std::string_view date);
};

} // namespace ostrel
