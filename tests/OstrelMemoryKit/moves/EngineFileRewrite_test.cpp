// The engine's Markdown files that a person also edits (memory files,
// next-move files, "Follow Ups.md") rewritten over random user text full of
// look-alikes of the writers' own markers and headings, above the region,
// between the tail's headings and below them. Every rewrite replaces the
// front matter and the region alone, or refuses; a notes edit changes the
// notes alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "MovesFixtures.h"
#include "OstrelMemoryKit/Foundations/EngineRegion.h"
#include "OstrelMemoryKit/Land/FollowUpsFile.h"
#include "OstrelMemoryKit/Memory/MemoryFile.h"
#include "OstrelMemoryKit/Memory/MemoryNotes.h"
#include "OstrelMemoryKit/Moves/NextMoveFile.h"
#include "OstrelPlatform/Text.h"
#include "TestSupport.h"

namespace ostrel {
namespace {

using ostrel::testing::at;

// Three versions of each file's content: two full ones and a cleared one.
using Render = std::function<std::optional<std::string>(int version, platform::Instant when,
                                                        const std::optional<std::string>& existing)>;

// Drives three file writers through long chains of random rewrites and checks that text typed by a
// user comes through unchanged. Each writer is wrapped in a function that takes a version, an
// instant and perhaps an existing text, and that holds its own copies of the content, so it
// outlives the builder that made it. The test surrounds a new file's region with random lines and
// then applies eight steps, each working on the text the last successful step left. What a region
// should hold is taken from a file rendered afresh with the same version and instant.
Render memoryWriter() {
    const MemoryFileMeta meta{.title = "Ada King",
                              .kind = LandMemoryFact::Kind::person,
                              .key = "name:ada king",
                              .aliases = {"Ada"},
                              .firstSeen = "2026-01-05",
                              .lastSeen = "2026-03-04",
                              .meetings = 3};
    using Direction = ConsolidateOpen::Direction;
    // The values themselves contain a closing marker, headings and the placeholder. If the writer
    // put that marker into the file as it stands, the test would count two closing markers and
    // treat the new file as one whose region cannot be told.
    const ConsolidateOutput full{.kind = LandMemoryFact::Kind::person,
                                 .who = {{"Leads planning", {"[Weekly sync, 2026-03-04]"}}, {"## Notes of hers", {}}},
                                 .throughLine = "## Corrections are hers to make",
                                 .open = {ConsolidateOpen{.text = "send the deck <!-- /ostrel:engine -->",
                                                          .direction = Direction::userOwes,
                                                          .followUpID = "c-0000abcd",
                                                          .sources = {"[Weekly sync, 2026-03-04]"}}},
                                 .notSure = {"(Yours. Ostrel never edits below its markers.)"}};
    // Changes `who` and `throughLine` and keeps the open item and the unsure line, so going from
    // version 0 to 1 replaces part of the region.
    ConsolidateOutput other = full;
    other.who = {{"Runs the budget", {}}};
    other.throughLine = "Now runs the budget.";
    // Just the kind is set, so a rewrite to this version has to remove what a fuller one wrote.
    const ConsolidateOutput cleared{.kind = LandMemoryFact::Kind::person};
    return [=](int version, platform::Instant when, const std::optional<std::string>& existing) {
        // Version 0 is full, 1 is the other full one, and any other number is the cleared one; the
        // test draws 0 to 2.
        const ConsolidateOutput& output = version == 0 ? full : version == 1 ? other : cleared;
        return existing ? MemoryFile::render(meta, output, "Ostrel", when, std::string_view(*existing))
                        : MemoryFile::render(meta, output, "Ostrel", when);
    };
}

// Its versions differ in evidence, state and writer, where the other two builders swap the whole
// content.
Render nextMoveWriter() {
    PreparedMove move = moves_fixtures::promptMove();
    const MoveSource src = moves_fixtures::source("m-1", {"We send the recap.", "## Corrections later."});
    // The claim cites the first turn; the second, which starts like a heading, is in the source
    // but is not cited.
    move.claims = {moves_fixtures::claim("k", "m-1", {src.turns[0].id})};
    move.blocks[0].lines[0].claimIds = {"k"};
    const ResolvedMove withEvidence =
        MoveEvidence::resolve(move, MoveLifecycle::initial(move, Preparation::ready), {{"m-1", src}});
    // The claim and the line's reference to it go together, or the line would still name a "k"
    // that the move no longer has. This comes after the first resolve, which needs both.
    move.claims.clear();
    move.blocks[0].lines[0].claimIds.clear();
    const ResolvedMove bare = MoveEvidence::resolve(move, MoveLifecycle::initial(move, Preparation::ready), {});
    return [=](int version, platform::Instant when, const std::optional<std::string>& existing) {
        const ResolvedMove& resolved = version == 2 ? bare : withEvidence;
        // The meta is made anew on each call, because it takes the instant. Version 1 then marks
        // the move done and names a writer, version 2 uses the move without evidence, and version
        // 0 is the plain case with evidence.
        NextMoveFile::Meta meta = NextMoveFile::Meta::fromResolved(resolved, "Weekly sync", "2026-03-04", when);
        if (version == 1) meta.state = NextMoveFile::State::done;
        return NextMoveFile::render(resolved, meta, version == 1 ? std::optional<std::string>("Hannah") : std::nullopt,
                                    "Ostrel", when, existing);
    };
}

Render followUpsWriter() {
    // The closing marker sits in the quote and heading characters in the task, so the row tries
    // the writer in the way the memory file's values do.
    const FollowUpRow deck{.id = "c-1a2b3c4d",
                           .direction = CommitmentDirection::userOwes,
                           .what = "Send the deck ## Corrections",
                           .who = "Mirel Valdt",
                           .whoKey = "name:mirel valdt",
                           .said = "2026-03-04",
                           .quote = "I'll send it <!-- /ostrel:engine -->",
                           .sourceTitle = "Pricing sync",
                           .sourceDate = "2026-03-04",
                           .meetingKey = "m-0000000000000001"};
    FollowUpsLedger full;
    full.today = "2026-03-10";
    full.meetingsRead = 2;
    full.youOweLive = {deck};
    FollowUpsLedger other = full;
    // The same row, with the same id, now stands in both lists. Its direction is turned around in
    // the second copy alone, so that each copy fits its list.
    other.owedLive = {deck};
    other.owedLive[0].direction = CommitmentDirection::owedToUser;
    FollowUpsLedger cleared;
    // Keeps the day of the full ledgers, so clearing changes the rows and the count of meetings
    // but not the date.
    cleared.today = "2026-03-10";
    return [=](int version, platform::Instant when, const std::optional<std::string>& existing) {
        const FollowUpsLedger& ledger = version == 0 ? full : version == 1 ? other : cleared;
        return existing ? FollowUpsFile::render(ledger, "Claude", when, std::string_view(*existing))
                        : FollowUpsFile::render(ledger, "Claude", when, std::nullopt);
    };
}

// The text behind the front matter that opens `text` (all of it without one).
std::string_view withoutFrontMatter(std::string_view text) {
    // Front matter counts only at the very start; a "---" further down is the user's own line and
    // stays in the result.
    if (!text.starts_with("---\n")) return text;
    // The search starts at 3, the line break that ends the opening "---", so an empty block is
    // found too: in "---\n---\n" the match is at 3 and the rest starts at 8. For "---\ntitle:
    // x\n---\nmine\n" the match is at 12 and the result is "mine\n".
    const size_t close = text.find("\n---\n", 3);
    // An opening line that is never closed is no front matter, so the whole text comes back. The
    // result is a view into the argument, which has to outlive it.
    return close == std::string_view::npos ? text : text.substr(close + 5);
}

size_t count(std::string_view haystack, std::string_view needle) {
    size_t n = 0;
    // Moves on by one character after a hit, so overlapping hits count too: "aa" is found twice in
    // "aaa". The needle must not be empty.
    for (size_t p = haystack.find(needle); p != std::string_view::npos; p = haystack.find(needle, p + 1)) ++n;
    return n;
}

// Checks both directions for each writer: a file with one opening and one closing marker has to be
// rewritten, and a file with more has to be refused.
TEST(EngineFileRewrite, RandomUserTextAroundTheRegionSurvivesEveryRewriteAndNotesEdit) {
    // These lines come close to the writers' own text without being full markers, so they must not
    // lead to a refusal. Headings and front-matter fields among them test that the writers find
    // their own parts by position and not by the first likeness.
    const std::string lookAlikes[] = {"mine",
                                      "",
                                      "## Notes",
                                      "## Notes of mine",
                                      "### Notes",
                                      "## Corrections",
                                      "- done: mv-0000abcd on 2026-03-05",
                                      "- not a commitment: c-1a2b3c4d",
                                      "## Who they are",
                                      "## Open between you",
                                      "## You owe, live",
                                      "(none)",
                                      "(Yours. Ostrel never edits below its markers.)",
                                      "Ask your Claude to go further.",
                                      "---",
                                      "title: mine",
                                      "source: Ostrel Memory",
                                      "source: Ostrel Next Move",
                                      "move: mv-00000000",
                                      "- Leads planning [Weekly sync, 2026-03-04]",
                                      "<!-- ostrel:said source=\"m-9\" turns=\"z\" -->",
                                      "<!-- ostrel:engine v2 by=\"x\" -->",
                                      "<! -- ostrel:engine v1 by=\"x\" -->",
                                      "<!--ostrel:engine v1 by=\"x\"-->",
                                      "<!-- /ostrel:engine",
                                      "<! -- /ostrel:engine -->",
                                      "<!-- /ostrel:ai -->"};
    // Exact copies of the markers: the region can no longer be told, so the
    // rewrite refuses and the host keeps the file.
    const std::string copies[] = {"<!-- ostrel:engine v1 by=\"me\" -->", "<!-- /ostrel:engine -->"};
    // Holds the placeholder, which is expected to vanish when the notes are read back, and "###
    // Notes", which is not the heading of the notes and has to stay.
    const std::string notesLines[] = {"new note",      "",
                                      "### Notes",     "- [Sync, 2026-03-04]",
                                      "<!-- mine -->", "(Yours. Ostrel never edits below its markers.)",
                                      "Notes of mine"};
    struct Writer {
        const char* name;
        Render render;
        bool notes; // the host edits its notes with MemoryNotes
    };
    // Notes edits are tried on the memory file alone; for the other two each step is a rewrite.
    const Writer writers[] = {{"memory file", memoryWriter(), true},
                              {"next-move file", nextMoveWriter(), false},
                              {"follow ups", followUpsWriter(), false}};

    // A fixed seed, so a failure comes back on the next run. The three writers share the
    // generator, so a change to the draws for one alters the runs of those after it.
    ostrel::testing::XorShift next{0x9E3779B97F4A7C15ull};
    // Gives zero to `most` whole lines, each with its line break, so that the text placed behind
    // it starts on a new line. About one line in forty is an exact marker copy; with up to four
    // lines in three places, roughly one run in seven starts with such a copy.
    auto lines = [&](const auto& pool, size_t most) {
        std::string out;
        for (size_t n = next(most + 1); n > 0; --n)
            out += (next(40) == 0 ? copies[next(2)] : std::string(pool[next(std::size(pool))])) + "\n";
        return out;
    };

    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        int calls = 0, landed = 0, refused = 0, mismatches = 0;
        std::string firstMismatch;
        // Keeps the text of the first mismatch and just counts the rest. A chain goes on after a
        // fault, so later mismatches may merely follow from the first.
        auto mismatch = [&](const std::string& what, const std::string& text) {
            if (mismatches++ == 0) firstMismatch = what + ":\n" + text;
        };
        platform::Instant now = at("2026-03-04T15:30:00Z");
        for (int run = 0; run < 600; ++run) {
            const std::string fresh = writer.render(static_cast<int>(next(3)), now, std::nullopt).value();
            // The user's text above the region, between the tail's last
            // heading and what stands above it, and below everything.
            const size_t open = fresh.find(EngineRegion::openPrefix);
            // In a new file the last "## " belongs to the tail below the region, so it lies behind
            // `open`; the subtraction in the next statement depends on that order.
            const size_t lastHeading = fresh.rfind("## ");
            std::string text = fresh.substr(0, open) + lines(lookAlikes, 4) + fresh.substr(open, lastHeading - open) +
                               lines(lookAlikes, 4) + fresh.substr(lastHeading) + lines(lookAlikes, 4);
            // Steps build on one another, so a small change that a single rewrite would hide, such
            // as one more blank line each time, has eight chances to show.
            for (int step = 0; step < 8; ++step) {
                ++calls;
                // The instant moves with each step, so parts left over from an earlier write can
                // be told from new ones wherever the writer states the time.
                now = now.advanced(3600);
                // Counted before the step and over the whole text, the user's lines included. One
                // of each is what the writers' own region accounts for.
                const bool markerCopies =
                    count(text, EngineRegion::openPrefix) != 1 || count(text, EngineRegion::closeMarker) != 1;
                // About a third of the memory file's steps. For the other writers the flag is
                // tested first, so no number is drawn.
                if (writer.notes && next(3) == 0) {
                    const std::string notes = lines(notesLines, 3);
                    const std::string edited = MemoryNotes::replacing(notes, text);
                    // Both parses are kept as optionals, because the text may already hold a
                    // marker copy and have no region that can be told.
                    const auto before = EngineRegion::parse(text);
                    const auto after = EngineRegion::parse(edited);
                    // The region and all above it as they were; the notes read
                    // back but for placeholder lines; saved again, nothing
                    // changes. Notes holding a copy of a marker are written as
                    // the user gave them, and the region can then no longer be
                    // told: the next rewrite refuses.
                    ++landed;
                    // Taken over before the checks, so that the chain also goes on from the edited
                    // text when the next line leaves the step early.
                    text = edited;
                    if (count(notes, EngineRegion::openPrefix) + count(notes, EngineRegion::closeMarker) > 0) continue;
                    // Compared only if the region could be told before the edit. In that case it
                    // must still be found, with the text above it, its opening line and its
                    // content unchanged.
                    if (before && (!after || after->before != before->before || after->openLine != before->openLine ||
                                   after->content != before->content))
                        mismatch("notes edit touched the region or what is above it", edited);
                    // Builds what should read back: "new note", the placeholder and "### Notes"
                    // give "new note\n### Notes\n". Trimming both ends in the comparison drops
                    // blank lines at the edges, while those in the middle count.
                    std::string expected;
                    for (const std::string& line : platform::text::split(notes, "\n"))
                        if (line != MemoryNotes::placeholder) expected += line + "\n";
                    if (MemoryNotes::body(edited) != platform::text::trimWhitespaceAndNewlines(expected))
                        mismatch("notes do not read back", edited);
                    // Saving the same notes twice must give the same bytes, or a file would grow
                    // each time it is saved.
                    if (MemoryNotes::replacing(notes, edited) != edited) mismatch("notes saved again", edited);
                    continue;
                }
                // Drawn without regard to the version last written, so the chain goes from full to
                // cleared, back again, and at times to the same version twice.
                const int version = static_cast<int>(next(3));
                const auto rewritten = writer.render(version, now, text);
                // A refusal leaves `text` as it was. It is right only for a file with marker
                // copies; without that check a writer could refuse everything and change nothing.
                if (!rewritten) {
                    ++refused;
                    if (!markerCopies) mismatch("refused a file whose region can be told", text);
                    continue;
                }
                // The opposite case: with two candidates for a marker, a rewrite could replace the
                // user's text in place of the region.
                if (markerCopies) mismatch("rewrote a file holding copies of its markers", *rewritten);
                const auto old = EngineRegion::parse(text);
                const auto written = EngineRegion::parse(*rewritten);
                // The yardstick, rendered with no existing text but with the same version and
                // instant, so that its front matter and region should match the rewritten ones.
                const auto alone = EngineRegion::parse(writer.render(version, now, std::nullopt).value());
                if (!old || !written || !alone) {
                    mismatch("no region", *rewritten);
                    continue;
                }
                // The user's text outside the front matter and the region
                // byte for byte; the front matter and the region a new file's.
                const std::string_view kept = withoutFrontMatter(written->before);
                if (kept != withoutFrontMatter(old->before)) mismatch("text above the region changed", *rewritten);
                // Compared in full, so the tail's headings and the user's lines among them must
                // keep every byte.
                if (written->after != old->after) mismatch("text below the region changed", *rewritten);
                // `kept` is the end of written->before, so the difference in length is exactly the
                // front matter that was cut off.
                const std::string_view front =
                    std::string_view(written->before).substr(0, written->before.size() - kept.size());
                // A prefix test, since a new file's text above the region may go on after the
                // front matter, while in the rewritten file the user's lines follow. The region
                // and its opening line have to be equal.
                if (!alone->before.starts_with(front) || written->content != alone->content ||
                    written->openLine != alone->openLine)
                    mismatch("front matter or region differs from a new file's", *rewritten);
                // The same version and instant over its own output must change nothing. Both sides
                // are optionals, so a refusal here counts as a mismatch as well.
                if (writer.render(version, now, *rewritten) != rewritten) mismatch("rewrite again", *rewritten);
                ++landed;
                // Reached by successful rewrites alone, so the next step works on what was really
                // written.
                text = *rewritten;
            }
        }
        // Reported once for each writer after its 600 runs, with the first failing text as the
        // message.
        EXPECT_EQ(mismatches, 0) << firstMismatch;
        // Most calls must land, or the property would hold by refusing.
        EXPECT_GT(landed, calls / 2);
        // Each writer makes 600 * 8 = 4800 calls, so the check above asks for more than 2400
        // landed; the printed numbers show how far from that limit a run stays.
        std::printf("[ property ] %s: %d calls, %d landed, %d refused, %d mismatches\n", writer.name, calls, landed,
                    refused, mismatches);
    }
}

} // namespace
} // namespace ostrel
