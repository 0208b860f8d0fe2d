// The user's text around the machine-written block survives every writer of
// it: the notes block writer's writes and clears, the block edit, and the
// transcript editor's renames, title and notes edits. Where the start of the
// block cannot be told from a section of the user's, the call refuses.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"
#include "OstrelMarkdownKit/NotesBlockWriter.h"
#include "OstrelMarkdownKit/TranscriptEditor.h"
#include "OstrelMemoryKit/Foundations/NotesBlockEdit.h"
#include "OstrelPlatform/Text.h"
#include "TestSupport.h"

namespace ostrel::notes_block_user_text {
namespace {

namespace text = platform::text;
using testing::at;

const std::string kMachine =
    "<!-- ostrel:written-by route=\"ostrel\" model=\"claude-sonnet-4-6\" at=\"2026-03-04T15:30:00Z\" v=\"1\" -->";
const std::string kHuman =
    "_Written by Claude Sonnet 4.6 through Ostrel on Mar 4, 2026. Regenerate or delete any time._";
const std::string kFront = "---\ntitle: Sync\nparticipants:\n  - Ana\n  - Ben\nsource: Ostrel\n---\n\n";
const std::string kTurns = "**Ana:** Hello.\n\n**Ben:** Hi Ana.\n";

// A block whose first section is `first`, as the engine writes it.
std::string blockFrom(const std::string& first) {
    std::string out = "\n";
    if (first == "## Summary") out += "## Summary\n\nThe agent's summary.\n\n";
    if (first != "## Key Moments") out += "## Action Items\n\n- Ana sends the deck.\n\n";
    out += "## Key Moments\n\n- 00:10 the deck\n\n";
    return out + kHuman + "\n" + kMachine + "\n\n<!-- /ostrel:ai -->";
}

struct Layout {
    const char* name;
    std::string above; // everything in front of the block
    bool told;         // whether the block's start can be told
};

std::vector<Layout> layouts() {
    const std::string notes = "## Notes\n\nmine\n\n";
    return {
        {"a longer summary heading below the turns",
         kFront + notes + "## Transcript\n\n" + kTurns + "\n## Summary of my own, not the agent's\n- mine\n", false},
        {"a summary heading with a colon right under the transcript line",
         kFront + notes + "## Transcript\n## Summary: to write after the call\n\n" + kTurns, false},
        {"a longer heading of the block's last section below the turns",
         kFront + notes + "## Transcript\n\n" + kTurns + "\n## Key Moments of mine\n- 00:05\n", false},
        {"a meeting notes heading below the turns",
         kFront + notes + "## Transcript\n\n" + kTurns + "\n## Meeting Notes\n- mine\n", false},
        {"a smaller summary heading below the turns",
         kFront + notes + "## Transcript\n\n" + kTurns + "\n### Summary\n\nmy own prep list\n", true},
        {"a smaller summary heading in the notes",
         kFront + "## Notes\n\n### Summary\n\nmy own prep list\n\n## Transcript\n\n" + kTurns, true},
        {"a longer heading in the notes", kFront + "## Notes\n\n## Summary of mine\n- x\n\n## Transcript\n\n" + kTurns,
         true},
        {"a CR LF file with a longer heading below the turns",
         text::replaceAll(kFront + notes + "## Transcript\n\n" + kTurns + "\n## Action Items for me\r\n- x\n", "\n",
                          "\r\n"),
         false},
    };
}

const char* const kFirstHeadings[] = {"## Summary", "## Action Items", "## Key Moments"};

// Bytes outside the block are as they were, or nothing changed at all.
void expectOnlyTheBlockChanged(const std::string& before, const std::string& after, const std::string& above,
                               const std::string& below) {
    if (after == before) return;
    EXPECT_TRUE(after.starts_with(above)) << after;
    EXPECT_TRUE(after.ends_with(below)) << after;
}

TEST(NotesBlockUserText, EveryWriterOfTheBlockKeepsTheUsersHeadingsOrRefuses) {
    testing::TempDir dir;
    const std::string path = dir / "Sync.md";
    const std::string below = "\n\nmy closing words\n";
    for (const Layout& layout : layouts()) {
        for (const char* first : kFirstHeadings) {
            SCOPED_TRACE(std::string(layout.name) + ", block from " + first);
            const std::string original = layout.above + blockFrom(first) + below;

            // Write twice.
            testing::writeFile(path, original);
            const bool wrote = NotesBlockWriter::write("## Summary\nFirst.", path);
            const std::string once = testing::readFile(path);
            const bool again = NotesBlockWriter::write("## Summary\nSecond.\n\n## Action Items\n- b", path);
            const std::string twice = testing::readFile(path);
            EXPECT_EQ(wrote, layout.told);
            EXPECT_EQ(again, layout.told);
            expectOnlyTheBlockChanged(original, once, layout.above, below);
            expectOnlyTheBlockChanged(original, twice, layout.above, below);
            if (layout.told) {
                const auto read = MarkdownTranscriptParser::parse(twice);
                ASSERT_TRUE(read);
                EXPECT_EQ(read->summary, "Second.");
                EXPECT_EQ(read->actionItems, "- b");
            } else {
                EXPECT_EQ(twice, original);
            }

            // Write, then clear.
            testing::writeFile(path, original);
            (void)NotesBlockWriter::write("## Action Items\n- a", path);
            const bool cleared = NotesBlockWriter::clear(path);
            const std::string afterClear = testing::readFile(path);
            EXPECT_EQ(cleared, layout.told);
            expectOnlyTheBlockChanged(original, afterClear, layout.above, below);
            EXPECT_EQ(afterClear, layout.told ? layout.above + below : original);

            // The block edit; a block of key moments alone has no action items.
            const std::optional<std::string> edited = NotesBlockEdit::replace(
                NotesBlockEdit::Section::actionItems, "- Ben books a room.", original, at("2026-03-06T09:00:00Z"));
            EXPECT_EQ(edited.has_value(), layout.told && std::string(first) != "## Key Moments");
            if (edited) expectOnlyTheBlockChanged(original, *edited, layout.above, below);
        }
    }
}

// A heading is its line: the user's "### Summary" above the block is text of
// the notes or turns, and the block's summary is the one read.
TEST(NotesBlockUserText, ASmallerHeadingOfTheUsersIsNoSection) {
    for (const char* heading : {"### Summary", "### Action Items", "see ## Summary"}) {
        SCOPED_TRACE(heading);
        const std::string file = kFront + "## Notes\n\n" + heading + "\n\nmy own prep list\n\n## Transcript\n\n" +
                                 kTurns + blockFrom("## Summary") + "\n";
        const auto read = MarkdownTranscriptParser::parse(file);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->notes, std::string(heading) + "\n\nmy own prep list");
        EXPECT_EQ(read->summary, "The agent's summary.");
        EXPECT_EQ(read->actionItems, "- Ana sends the deck.");
    }
}

// Lines a user may type anywhere below the transcript line: look-alikes of
// every heading and marker, none of them a heading line of the block's own.
const char* const kBelowPool[] = {
    "mine",
    "- item",
    "## Summary of my own, not the agent's",
    "## Summary: to write after the call",
    "## Action Items for me",
    "## Key Moments of note",
    "## Meeting Notes",
    "## Meeting Notes of mine",
    "### Summary",
    "### Action Items",
    "### Key Moments",
    "see ## Summary",
    "\t## Key Moments",
    "## Notes of mine",
    "## Transcripts",
    "## Agenda",
    "x <!-- /ostrel:ai -->",
    "<!-- /ostrel:ai -->",
    "<!-- ostrel:written-by route=x -->",
    "_Written by me._",
    "title: mine",
    "---",
};
// In the notes the user may also type the block's headings themselves.
const char* const kNotesPool[] = {"## Summary", "## Action Items", "## Key Moments", "## Transcript"};
const char* const kMachinePool[] = {"The agent's line.", "- a point", "### Pricing", "", "**Owner:** Ana"};
const char* const kHeadings[] = {"## Summary", "## Meeting Notes", "## Action Items", "## Key Moments"};

struct Line {
    std::string text;
    bool notes = false; // a line of the notes section, which a notes edit replaces
};

struct Generated {
    std::string file;
    std::vector<Line> user;
};

struct Maker {
    testing::XorShift next{0x9E3779B97F4A7C15ull};

    std::string pick(const auto& pool) { return pool[next(std::size(pool))]; }

    // Lines of the user's, recorded in the order they stand in the file.
    void userLines(Generated& g, size_t most, bool notes) {
        for (size_t n = next(most + 1); n > 0; --n) {
            std::string line = notes && next(4) == 0 ? pick(kNotesPool) : pick(kBelowPool);
            g.file += line + "\n";
            g.user.push_back({line, notes});
        }
    }

    std::string sections() {
        std::string out;
        for (size_t h = next(4), firstHeading = h; h < 4; ++h) {
            if (h != firstHeading && next(2)) continue;
            if (h == 1 && h == firstHeading) h = 2; // a block never starts with the meeting notes
            out += std::string(kHeadings[h]) + "\n\n";
            for (size_t n = next(3) + 1; n > 0; --n) out += pick(kMachinePool) + "\n";
            out += "\n";
        }
        return out;
    }

    Generated transcript() {
        Generated g;
        if (next(6) == 0) g.file += "\xEF\xBB\xBF";
        g.file += kFront;
        g.file += "## Notes\n\n";
        userLines(g, 4, true);
        g.file += "\n## Transcript\n";
        if (next(3) == 0) userLines(g, 1, false);
        g.file += "\n";
        for (size_t turn = next(3) + 1; turn > 0; --turn) {
            g.file += next(2) ? "**Ana:** Hi.\n\n" : "**Ben:** Agreed.\n\n";
            if (next(3) == 0) userLines(g, 2, false);
        }
        userLines(g, 2, false);
        if (next(3) != 0) {
            g.file += "\n" + sections() + (next(2) ? kHuman + "\n" + kMachine + "\n" : "") + "\n<!-- /ostrel:ai -->\n";
            userLines(g, 2, false);
        }
        if (next(5) == 0) g.file = text::replaceAll(g.file, "\n", "\r\n");
        if (next(5) == 0) {
            while (g.file.ends_with('\n') || g.file.ends_with('\r')) g.file.pop_back();
        }
        return g;
    }
};

std::vector<std::string> linesOf(std::string_view s) {
    std::vector<std::string> out;
    for (const std::string& line : text::split(s, "\n"))
        out.push_back(line.ends_with('\r') ? line.substr(0, line.size() - 1) : line);
    return out;
}

// Whether each of the user's lines (but those `skipped`) stands in `s`, in
// their order.
bool userLinesSurvive(const std::vector<Line>& user, std::string_view s, bool skipNotes) {
    const std::vector<std::string> lines = linesOf(s);
    size_t at = 0;
    for (const Line& line : user) {
        if (skipNotes && line.notes) continue;
        if (text::trimWhitespaceAndNewlines(line.text).empty()) continue;
        while (at < lines.size() && lines[at] != line.text) ++at;
        if (at == lines.size()) return false;
        ++at;
    }
    return true;
}

// Random transcripts under random sequences of block writes, clears, block
// edits, renames, title and notes edits: every line of the user's survives
// each call that changes the file, and saving the same again changes nothing.
TEST(NotesBlockUserText, RandomEditsKeepEveryUserLineOrRefuse) {
    Maker maker;
    int iterations = 0;
    int changed = 0;
    int mismatches = 0;
    const auto check = [&](const char* what, const std::string& before, const std::string& after,
                           const std::vector<Line>& user, bool skipNotes, const std::string& again) {
        ++iterations;
        if (after == before) return;
        ++changed;
        if (!userLinesSurvive(user, after, skipNotes)) {
            ++mismatches;
            ADD_FAILURE() << what << " lost a user line\n" << before << "\n=>\n" << after;
        }
        if (again != after) {
            ++mismatches;
            ADD_FAILURE() << what << " changed the file again\n" << after << "\n=>\n" << again;
        }
    };
    for (int run = 0; run < 3000 && mismatches < 5; ++run) {
        Generated g = maker.transcript();
        std::string s = g.file;
        for (int step = 0; step < 6; ++step) {
            std::string out;
            switch (maker.next(6)) {
                case 0: {
                    const std::string sections = maker.sections() + kHuman;
                    out = TranscriptEditor::setEnhancedSections(s, sections);
                    check("write", s, out, g.user, false, TranscriptEditor::setEnhancedSections(out, sections));
                    break;
                }
                case 1:
                    out = TranscriptEditor::setEnhancedSections(s, "");
                    check("clear", s, out, g.user, false, TranscriptEditor::setEnhancedSections(out, ""));
                    break;
                case 2: {
                    const auto section =
                        maker.next(2) ? NotesBlockEdit::Section::summary : NotesBlockEdit::Section::actionItems;
                    const std::string body = maker.pick(kMachinePool) + "\n" + maker.pick(kBelowPool);
                    const auto now = at("2026-03-06T09:00:00Z");
                    out = NotesBlockEdit::replace(section, body, s, now).value_or(s);
                    check("edit", s, out, g.user, false,
                          NotesBlockEdit::replace(section, body, out, now).value_or(out));
                    break;
                }
                case 3:
                    out = TranscriptEditor::renameSpeaker(s, "Ana", maker.next(2) ? "Bea" : "Ana\nBea");
                    check("rename", s, out, g.user, false, TranscriptEditor::renameSpeaker(out, "Ana", "Bea"));
                    break;
                case 4: {
                    const std::string title = maker.next(2) ? "New: \"plan\"" : "Line\none";
                    out = TranscriptEditor::setTitle(s, title);
                    check("title", s, out, g.user, false, TranscriptEditor::setTitle(out, title));
                    break;
                }
                default: {
                    std::string notes;
                    std::vector<Line> fresh;
                    for (size_t n = maker.next(3); n > 0; --n) {
                        const std::string line = maker.pick(kBelowPool);
                        notes += line + "\n";
                        fresh.push_back({line, true});
                    }
                    out = TranscriptEditor::setNotes(s, notes);
                    check("notes", s, out, g.user, true, TranscriptEditor::setNotes(out, notes));
                    if (out != s) {
                        // The new notes are the user's lines of the notes now,
                        // in front of all others.
                        for (const Line& line : g.user) {
                            if (!line.notes) fresh.push_back(line);
                        }
                        g.user = std::move(fresh);
                    }
                    break;
                }
            }
            s = out;
        }
    }
    std::printf("block writers: %d calls, %d changed the file, %d mismatches\n", iterations, changed, mismatches);
    EXPECT_EQ(mismatches, 0);
    // Most calls land, or the property would hold by refusing.
    EXPECT_GT(changed, iterations / 4);
}

} // namespace
} // namespace ostrel::notes_block_user_text
