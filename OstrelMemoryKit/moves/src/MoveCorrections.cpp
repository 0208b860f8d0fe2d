/*
 * Reads corrections written as dash-led list lines in a file's text, turns them back into lines,
 * and replays them onto a move's file state. parseIn cuts out the corrections section and hands it
 * to parse, which runs parseLine on each line and keeps file order. That order matters: apply lets
 * a later correction override an earlier one for the same move.
 */
#include "OstrelMemoryKit/Moves/MoveCorrections.h"

#include "OstrelMemoryKit/Foundations/Corrections.h"
#include "OstrelMemoryKit/Prepare/Revision.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace text = platform::text;

namespace {

// Only the keyword is compared without regard to case; the id and the date
// keep their letters.
bool startsWithKeyword(std::string_view body, std::string_view keyword) {
    // The keyword must be given in lower case, since letters are lowered on the body's side alone.
    if (body.size() < keyword.size()) return false;
    for (size_t i = 0; i < keyword.size(); ++i) {
        char c = body[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != keyword[i]) return false;
    }
    return true;
}

std::optional<MoveCorrection> parseLine(std::string_view line) {
    const std::string_view trimmed = text::trimBlanks(line);
    // A line without a leading dash is ordinary text and gives no correction.
    if (!trimmed.starts_with('-')) return std::nullopt;
    const std::string_view body = text::trimBlanks(trimmed.substr(1));
    if (startsWithKeyword(body, "done:")) {
        const std::string rest(text::trimBlanks(body.substr(5)));
        const std::vector<std::string> pieces = text::split(rest, " on ");
        // Exactly one " on " may separate id and date: "m1 on D" splits into two pieces and
        // passes, while "m1" gives one and is refused.
        if (pieces.size() != 2) return std::nullopt;
        const std::string id(text::trimBlanks(pieces[0]));
        const std::string on(text::trimBlanks(pieces[1]));
        if (!MoveID::isPlausible(id) || !Corrections::isISODate(on)) return std::nullopt;
        return MoveCorrection::done(id, on);
    }
    for (const std::string_view keyword : {std::string_view("discard:"), std::string_view("restore:")}) {
        if (!startsWithKeyword(body, keyword)) continue;
        const std::string id(text::trimBlanks(body.substr(keyword.size())));
        // Once a keyword matches, a bad id ends the attempt instead of trying the next keyword.
        if (!MoveID::isPlausible(id)) return std::nullopt;
        return keyword == "discard:" ? MoveCorrection::discard(id) : MoveCorrection::restore(id);
    }
    return std::nullopt;
}

} // namespace

const std::string& MoveCorrection::id() const {
    // The spelled-out reference return type matters: a deduced one would copy the id and leave the
    // caller with a dangling reference.
    return std::visit([](const auto& correction) -> const std::string& { return correction.id; }, value);
}

std::vector<MoveCorrection> MoveCorrections::parse(std::string_view body) {
    std::vector<MoveCorrection> out;
    // Lines that do not parse are dropped silently, so one bad line does not cost the others.
    for (const std::string& line : text::split(body, "\n"))
        if (auto correction = parseLine(line)) out.push_back(std::move(*correction));
    return out;
}

std::vector<MoveCorrection> MoveCorrections::parseIn(std::string_view fileText) {
    return parse(Corrections::section(fileText));
}

// The texts come without the leading dash that parseLine requires, so whoever writes them must add
// it.
std::vector<std::string> MoveCorrections::lines(const std::vector<MoveCorrection>& corrections) {
    std::vector<std::string> out;
    for (const MoveCorrection& correction : corrections) {
        if (const auto* done = std::get_if<MoveCorrection::Done>(&correction.value))
            out.push_back("done: " + done->id + " on " + done->on);
        else if (std::holds_alternative<MoveCorrection::Discard>(correction.value))
            out.push_back("discard: " + correction.id());
        else
            out.push_back("restore: " + correction.id());
    }
    return out;
}

NextMoveFileState MoveCorrections::apply(const std::vector<MoveCorrection>& corrections, NextMoveFileState state,
                                         std::string_view moveId) {
    // The last matching correction wins: done, discard, restore for one move ends as open. With no
    // match the given state comes back unchanged.
    for (const MoveCorrection& correction : corrections) {
        if (correction.id() != moveId) continue;
        if (std::holds_alternative<MoveCorrection::Done>(correction.value))
            state = NextMoveFileState::done;
        else if (std::holds_alternative<MoveCorrection::Discard>(correction.value))
            state = NextMoveFileState::discarded;
        else
            state = NextMoveFileState::open;
    }
    return state;
}

} // namespace ostrel
