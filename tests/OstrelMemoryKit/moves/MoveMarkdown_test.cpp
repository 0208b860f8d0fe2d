/*
 * Renders resolved moves as text and compares whole strings, so spacing and line ends are part of
 * what is fixed. The kind picks the layout for an email, an invite or a prompt, and the first two
 * fall back to the prompt layout when their draft or invite is absent. Two outputs are compared
 * throughout: render gives the full text with its sources and a final newline, while work gives
 * just the part to be used, without that newline.
 */
#include "OstrelMemoryKit/Moves/MoveMarkdown.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MovesFixtures.h"

namespace ostrel {
namespace {

using moves_fixtures::line;

// Sets the shown and the base text alike, as for a line nobody has edited.
ResolvedLine shown(std::string text) {
    ResolvedLine out;
    out.text = text;
    out.baseText = text;
    return out;
}

ResolvedMove withBlocks(MoveKind kind, std::vector<ResolvedBlock> blocks) {
    ResolvedMove move;
    move.move.kind = kind;
    move.blocks = std::move(blocks);
    return move;
}

// The two turns cover both header forms: one has a time and is unchanged, the other has no time
// and is marked as changed.
ResolvedExchange exchange(bool earlier, bool superseded) {
    ResolvedExchange out;
    out.source = MoveSource{.title = "Weekly sync", .date = "2026-03-04"};
    out.earlier = earlier;
    out.superseded = superseded;
    out.turns = {ResolvedTurn{.id = "t001-aaaaaa", .atSec = 59.5, .speaker = "Ana", .text = "We ship Friday."},
                 ResolvedTurn{.id = "t002-bbbbbb", .atSec = {}, .speaker = "Ben", .text = "Fine.", .changed = true}};
    return out;
}

TEST(MoveMarkdown, EmailGolden) {
    ResolvedMove move = withBlocks(
        MoveKind::message, {ResolvedBlock{.id = "b", .label = "Body", .lines = {shown("First."), shown("Second.")}}});
    move.email = EmailDraft{.to = {"Dana Smith", "Eli"}, .subject = "Recap"};
    // The To line keeps full names, but the greeting takes the first word of the first recipient,
    // so "Dana Smith" becomes "Hi Dana,". Each line of the block becomes a paragraph of its own.
    EXPECT_EQ(MoveMarkdown::render(move, "Hannah"),
              "To: Dana Smith, Eli\nSubject: Recap\n\nHi Dana,\n\nFirst.\n\nSecond.\n\nThanks,\nHannah\n");
    EXPECT_EQ(MoveMarkdown::work(move, "Hannah"),
              "To: Dana Smith, Eli\nSubject: Recap\n\nHi Dana,\n\nFirst.\n\nSecond.\n\nThanks,\nHannah");
    // With no recipient, or one made of spaces, there is no first word and the greeting shrinks to
    // "Hi,". An empty sender name leaves "Thanks," as the last line.
    move.email->to = {};
    EXPECT_EQ(MoveMarkdown::render(move, ""), "To: \nSubject: Recap\n\nHi,\n\nFirst.\n\nSecond.\n\nThanks,\n");
    move.email->to = {"   "};
    EXPECT_NE(MoveMarkdown::render(move, std::nullopt).find("\n\nHi,\n\n"), std::string::npos);
}

TEST(MoveMarkdown, InviteGolden) {
    ResolvedMove move = withBlocks(
        MoveKind::hold, {ResolvedBlock{.id = "b", .label = "Agenda", .lines = {shown("Pricing"), shown("")}}});
    move.invite = Invite{.title = "Pricing call", .date = "2026-03-11", .time = "14:30", .with = {"Ana", "Ben"}};
    move.source = moves_fixtures::source("m-1", {});
    // The empty agenda line is left out and adds no blank line. The source gives the closing
    // "From" line.
    EXPECT_EQ(MoveMarkdown::render(move, std::nullopt),
              "Pricing call\nWednesday, Mar 11, 14:30\nWith Ana, Ben\nPricing\nFrom Weekly sync, Wed Mar 4, 2026\n");

    // Parts that are absent drop their line: no title, no time and no source. A date that cannot
    // be read is printed as it stands, and the "With" line stays even with nobody on it.
    move.invite = Invite{.title = "", .date = "soon", .with = {}};
    move.source.reset();
    EXPECT_EQ(MoveMarkdown::render(move, std::nullopt), "soon\nWith \nPricing\n");
    EXPECT_EQ(MoveMarkdown::work(move, std::nullopt), "soon\nWith \nPricing");
}

TEST(MoveMarkdown, PromptGoldenAndFallbacks) {
    ResolvedMove move =
        withBlocks(MoveKind::prompt,
                   {ResolvedBlock{.id = "b1", .label = "Goal", .lines = {shown("Draft it"), shown("Send it")}},
                    ResolvedBlock{.id = "b2", .label = "", .lines = {shown("One."), shown("Two."), shown("Three.")}}});
    move.unresolved = {ResolvedUnresolved{.id = "u", .text = "Who signs?"}};
    move.exchanges = {exchange(true, true)};
    // A labelled block becomes a heading with bullets, and one without a label is joined into a
    // single paragraph. The exchange is both earlier and superseded, and "No longer holds" is the
    // mark that shows. The time 59.5 rounds to 60 seconds, hence 01:00.
    EXPECT_EQ(MoveMarkdown::render(move, std::nullopt),
              "## Goal\n- Draft it\n- Send it\n\nOne. Two. Three.\n\n## Not decided yet\n- Who signs?\n\n---\n\n"
              "What was said\n\nWeekly sync, Wed Mar 4, 2026 (No longer holds)\n> Ana, 01:00: We ship Friday.\n"
              "> Ben: Fine. (changed since)\n");
    EXPECT_EQ(MoveMarkdown::work(move, std::nullopt),
              "## Goal\n- Draft it\n- Send it\n\nOne. Two. Three.\n\n## Not decided yet\n- Who signs?");

    // A message without a draft and a hold without an invite are prompts.
    const ResolvedMove message = withBlocks(MoveKind::message, move.blocks);
    EXPECT_TRUE(MoveMarkdown::render(message, "x").starts_with("## Goal\n"));
    const ResolvedMove hold = withBlocks(MoveKind::hold, move.blocks);
    EXPECT_TRUE(MoveMarkdown::render(hold, "x").starts_with("## Goal\n"));
    // An empty move still gets the final newline from render, while work returns an empty string.
    EXPECT_EQ(MoveMarkdown::render(ResolvedMove{}, std::nullopt), "\n");
    EXPECT_EQ(MoveMarkdown::work(ResolvedMove{}, std::nullopt), "");
}

TEST(MoveMarkdown, ExchangeMarksAndClipping) {
    EXPECT_TRUE(MoveMarkdown::exchangeText(exchange(true, false), false)
                    .starts_with("Weekly sync, Wed Mar 4, 2026 (Earlier call)\n"));
    EXPECT_TRUE(
        MoveMarkdown::exchangeText(exchange(false, false), false).starts_with("Weekly sync, Wed Mar 4, 2026\n>"));
    ResolvedExchange empty = exchange(false, false);
    empty.turns.clear();
    EXPECT_EQ(MoveMarkdown::exchangeText(empty, true), "Weekly sync, Wed Mar 4, 2026\n");

    // 235 letters, a space and four more letters make exactly 240, the longest text quoted in
    // full. One more character forces a cut, which falls inside the last word, so the text goes
    // back to the space before it and ends in an ellipsis.
    const std::string exact = std::string(235, 'a') + " bcde"; // 240 characters
    const std::string longer = exact + "f";                    // 241
    ResolvedExchange quoted = exchange(false, false);
    quoted.turns.resize(1);
    quoted.turns[0].atSec.reset();
    quoted.turns[0].text = exact;
    EXPECT_EQ(MoveMarkdown::exchangeText(quoted, true), "Weekly sync, Wed Mar 4, 2026\n> Ana: " + exact);
    quoted.turns[0].text = longer;
    EXPECT_EQ(MoveMarkdown::exchangeText(quoted, true),
              "Weekly sync, Wed Mar 4, 2026\n> Ana: " + std::string(235, 'a') + "…");
    // Without clipping the same 241 characters come out whole.
    EXPECT_EQ(MoveMarkdown::exchangeText(quoted, false), "Weekly sync, Wed Mar 4, 2026\n> Ana: " + longer);
}

TEST(MoveMarkdown, Stamps) {
    const double inf = std::numeric_limits<double>::infinity();
    // Seconds are rounded first, so 3599.4 stays at 59:59, and the hour field appears from 3600
    // on. Negative times are held at zero. Values that are not finite, or too large for a 64-bit
    // integer such as 1e19, give no stamp at all.
    const std::pair<std::optional<double>, std::optional<std::string>> cases[] = {
        {59.5, "01:00"},     {3599.4, "59:59"},     {3600.0, "1:00:00"},          {-5.0, "00:00"},
        {0.4, "00:00"},      {36000.0, "10:00:00"}, {std::nullopt, std::nullopt}, {std::nan(""), std::nullopt},
        {inf, std::nullopt}, {-inf, std::nullopt},  {1e19, std::nullopt},         {-1e19, std::nullopt},
    };
    for (const auto& [seconds, expected] : cases) EXPECT_EQ(MoveMarkdown::stamp(seconds), expected);
}

TEST(MoveMarkdown, LabelsAndDays) {
    EXPECT_EQ(MoveMarkdown::kindLabel(MoveKind::prompt), "Prompt");
    EXPECT_EQ(MoveMarkdown::kindLabel(MoveKind::message), "Email draft");
    EXPECT_EQ(MoveMarkdown::kindLabel(MoveKind::hold), "Calendar invite");
    EXPECT_EQ(MoveMarkdown::longDay("2026-03-11"), "Wednesday, Mar 11");
    // February 30 has the right form but is no real day, so the text comes back unchanged.
    EXPECT_EQ(MoveMarkdown::longDay("2026-02-30"), "2026-02-30");
    EXPECT_EQ(MoveMarkdown::withYear("2026-03-04"), "Wed Mar 4, 2026");
    // The year is the first four characters of the text, even when it is no date: "later" is kept
    // as the day and "late" follows as the year.
    EXPECT_EQ(MoveMarkdown::withYear("later"), "later, late");
}

} // namespace
} // namespace ostrel
