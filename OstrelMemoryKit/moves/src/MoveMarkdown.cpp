/*
 * Writes a resolved move as plain text in one of three shapes: a prompt, an email draft or a
 * calendar invite. `render` and `work` pick the shape by the move's kind, and fall back to the
 * prompt when the email or invite is absent. `render` gives the full text with a final newline,
 * while `work` drops that newline and leaves the quoted exchanges out of a prompt. The builders
 * collect pieces first and join them last, so separators fall only between pieces.
 */
#include "OstrelMemoryKit/Moves/MoveMarkdown.h"

#include <cmath>
#include <cstdio>

#include "OstrelMemoryKit/Foundations/ISODate.h"
#include "OstrelMemoryKit/Land/FollowUpsFile.h"
#include "OstrelPlatform/Text.h"
#include "OstrelPlatform/TextBreaks.h"
#include "OstrelPlatform/Time.h"

namespace ostrel {

namespace text = platform::text;

namespace {

// Takes off one newline at most, so "a\n\n" becomes "a\n".
std::string withoutFinalNewline(std::string value) {
    if (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

// The first run of characters other than the space in the first recipient.
std::string firstName(const std::vector<std::string>& to) {
    if (to.empty()) return {};
    const std::string& first = to.front();
    const size_t start = first.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    // For "  ab cd" the start is 2 and the end is 4, which gives "ab". With no later space, the
    // rest of the string is the name.
    const size_t end = first.find(' ', start);
    return first.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace

std::string MoveMarkdown::kindLabel(MoveKind kind) {
    // Without a `default`, compilers can warn about a kind that has no label. The return after the
    // switch covers a value outside the enumerators.
    switch (kind) {
        case MoveKind::prompt: return "Prompt";
        case MoveKind::message: return "Email draft";
        case MoveKind::hold: return "Calendar invite";
    }
    return "Prompt";
}

std::optional<std::string> MoveMarkdown::stamp(std::optional<double> seconds) {
    if (!seconds || !std::isfinite(*seconds)) return std::nullopt;
    // Rounded before it is split, so 59.6 becomes 60 and prints "01:00", not "00:60". The range
    // test must precede the cast, as converting a double that does not fit is undefined.
    const double rounded = std::round(*seconds);
    // 2^63 is the first double past int64_t.
    if (rounded >= 9223372036854775808.0 || rounded < -9223372036854775808.0) return std::nullopt;
    // Negative times count as zero, so -3 prints "00:00".
    const int64_t whole = std::max<int64_t>(0, static_cast<int64_t>(rounded));
    char buffer[64];
    // Hours appear only when needed: 3599 gives "59:59", 3600 gives "1:00:00" and 3725 gives
    // "1:02:05".
    if (whole < 3600)
        std::snprintf(buffer, sizeof buffer, "%02lld:%02lld", static_cast<long long>(whole / 60),
                      static_cast<long long>(whole % 60));
    else
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", static_cast<long long>(whole / 3600),
                      static_cast<long long>(whole / 60 % 60), static_cast<long long>(whole % 60));
    return std::string(buffer);
}

// Takes the first four characters as the year, so the date must begin with it, as "2024-05-06"
// does.
std::string MoveMarkdown::withYear(std::string_view date) {
    return ISODate::shortForm(date) + ", " + text::graphemePrefix(date, 4);
}

std::string MoveMarkdown::longDay(std::string_view date) {
    const auto day = ISODate::date(date);
    // A date that cannot be read is shown as it was stored.
    if (!day) return std::string(date);
    // Formatting uses the UTC calendar, so the machine's own time zone has no part in it.
    return platform::formatDate(*day, "EEEE, MMM d", platform::Calendar::utc());
}

// Needs `exchange.source` to be set. `clip` shortens each quote through
// `FollowUpsFile::clipQuote`; `promptText` passes false to quote turns in full.
std::string MoveMarkdown::exchangeText(const ResolvedExchange& exchange, bool clip) {
    std::string header = exchange.source->title + ", " + withYear(exchange.source->date);
    // Superseded wins when both flags are set, so the header carries one remark at most.
    if (exchange.superseded)
        header += " (No longer holds)";
    else if (exchange.earlier)
        header += " (Earlier call)";
    std::vector<std::string> lines;
    for (const ResolvedTurn& turn : exchange.turns) {
        // A turn at 65 seconds reads "> speaker, 01:05: text"; one with no usable time reads ">
        // speaker: text".
        std::string line = "> " + turn.speaker;
        if (const auto at = stamp(turn.atSec)) line += ", " + *at;
        line += ": " + (clip ? FollowUpsFile::clipQuote(turn.text) : turn.text);
        if (turn.changed) line += changedSuffix;
        lines.push_back(std::move(line));
    }
    return header + "\n" + text::join(lines, "\n");
}

// Holds the part of a prompt that `promptText` and `work` share, which is why the exchanges are
// not added here.
std::vector<std::string> MoveMarkdown::promptPieces(const ResolvedMove& move) {
    std::vector<std::string> pieces;
    for (const ResolvedBlock& block : move.blocks) {
        std::vector<std::string> texts;
        // An unlabelled block becomes one paragraph, its lines joined by spaces; a labelled one
        // becomes a heading with a bullet for each line.
        if (block.label.empty()) {
            for (const ResolvedLine& line : block.lines) texts.push_back(line.text);
            pieces.push_back(text::join(texts, " "));
            continue;
        }
        for (const ResolvedLine& line : block.lines) texts.push_back("- " + line.text);
        pieces.push_back("## " + block.label + "\n" + text::join(texts, "\n"));
    }
    if (!move.unresolved.empty()) {
        std::vector<std::string> items;
        for (const ResolvedUnresolved& item : move.unresolved) items.push_back("- " + item.text);
        pieces.push_back("## Not decided yet\n" + text::join(items, "\n"));
    }
    return pieces;
}

std::string MoveMarkdown::promptText(const ResolvedMove& move) {
    std::vector<std::string> pieces = promptPieces(move);
    if (!move.exchanges.empty()) {
        // The blank line that the joins put before "---" matters: directly under a line of text,
        // Markdown would read it as a heading underline.
        std::vector<std::string> said{"---", "What was said"};
        for (const ResolvedExchange& exchange : move.exchanges) said.push_back(exchangeText(exchange, false));
        pieces.push_back(text::join(said, "\n\n"));
    }
    return text::join(pieces, "\n\n") + "\n";
}

std::string MoveMarkdown::emailText(const ResolvedMove& move, const std::optional<std::string>& userName) {
    // `render` and `work` call this only when there is an email; otherwise an empty draft stands
    // in.
    const EmailDraft email = move.email.value_or(EmailDraft{});
    std::vector<std::string> pieces;
    pieces.push_back("To: " + text::join(email.to, ", ") + "\nSubject: " + email.subject);
    const std::string name = firstName(email.to);
    // Greets the first recipient only, however many the "To" line lists.
    pieces.push_back(name.empty() ? std::string("Hi,") : "Hi " + name + ",");
    for (const ResolvedLine& line : move.lines()) pieces.push_back(line.text);
    std::string signOff = "Thanks,";
    // The name joins the sign-off's own piece, so a single newline separates them instead of a
    // blank line.
    if (userName && !userName->empty()) signOff += "\n" + *userName;
    pieces.push_back(std::move(signOff));
    return text::join(pieces, "\n\n") + "\n";
}

std::string MoveMarkdown::inviteText(const ResolvedMove& move) {
    const Invite invite = move.invite.value_or(Invite{});
    std::vector<std::string> lines;
    // Skips empty strings, so a missing title or an empty line leaves no gap in the invite.
    const auto add = [&](std::string line) {
        if (!line.empty()) lines.push_back(std::move(line));
    };
    add(invite.title);
    add(longDay(invite.date) + (invite.time ? ", " + *invite.time : std::string()));
    lines.push_back("With " + text::join(invite.with, ", "));
    for (const ResolvedLine& line : move.lines()) add(line.text);
    if (move.source) add("From " + move.source->title + ", " + withYear(move.source->date));
    return text::join(lines, "\n") + "\n";
}

std::string MoveMarkdown::render(const ResolvedMove& move, const std::optional<std::string>& userName) {
    // The kind alone is not enough: a message without an email is written as a prompt, and so is a
    // hold without an invite.
    if (move.move.kind == MoveKind::message && move.email) return emailText(move, userName);
    if (move.move.kind == MoveKind::hold && move.invite) return inviteText(move);
    return promptText(move);
}

std::string MoveMarkdown::work(const ResolvedMove& move, const std::optional<std::string>& userName) {
    if (move.move.kind == MoveKind::message && move.email) return withoutFinalNewline(emailText(move, userName));
    if (move.move.kind == MoveKind::hold && move.invite) return withoutFinalNewline(inviteText(move));
    // Joined without a closing newline, so there is none to strip here.
    return text::join(promptPieces(move), "\n\n");
}

} // namespace ostrel
