// Tests of the corrections grammar: the section cut, the seven line forms and
// their written form.
#include "OstrelMemoryKit/Foundations/Corrections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel {
namespace {

// The section runs from the line below "## Corrections" to the next level-two heading or the end
// of the text. The line feed before a closing heading is cut off, giving "- a", while one at the
// end of the text stays, giving "- private\n". The heading must match exactly, so other case, an
// indent or a trailing blank means no section.
TEST(CorrectionsTest, Section) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"below other lines", "# A\n\n## Corrections\n- private\n", "- private\n"},
        {"at the very start", "## Corrections\n- private", "- private"},
        {"ended by the next level-two heading", "x\n## Corrections\n- a\n## Notes\n- b\n", "- a"},
        {"deeper and level-one headings stay", "x\n## Corrections\n- a\n### Detail\n- b\n# Top\n- c\n",
         "- a\n### Detail\n- b\n# Top\n- c\n"},
        {"a heading right below ends an empty section", "x\n## Corrections\n## Notes\n- b\n", ""},
        {"CR LF", "x\r\n## Corrections\r\n- a\r\n## Notes\r\n", "- a"},
        {"heading is the last line", "x\n## Corrections", ""},
        {"lower case", "x\n## corrections\n- a\n", ""},
        {"trailing blank", "x\n## Corrections \n- a\n", ""},
        {"indented", "x\n ## Corrections\n- a\n", ""},
        {"first of two", "x\n## Corrections\n- a\n## Corrections\n- b\n", "- a"},
        {"none", "x\n", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Corrections::section(c.text), c.expected) << c.name;
}

// A line that fits no form gives nothing and raises no error. Keywords match in either ASCII case,
// but the rest is stricter: "c-1A2B3C4D" keeps its capitals, whereas a capital "C-" or "ON" makes
// the line fit no form.
TEST(CorrectionsTest, ParseLines) {
    struct Case {
        const char* line;
        std::vector<Correction> expected;
    };
    using C = Correction;
    // An id is "c-" and exactly eight hex digits, so the seven in "c-1a2b3c4" are refused. A
    // reword is cut at the first colon after the id, which lets the new text hold colons: "Send
    // the deck: final" arrives whole.
    const Case cases[] = {
        {"- private", {C::isPrivate()}},
        {"-private", {C::isPrivate()}},
        {" \t- PRIVATE \t", {C::isPrivate()}},
        {"- Private", {C::isPrivate()}},
        {"- private.", {}},
        {"* private", {}},
        {"private", {}},
        {"- not a commitment: c-1a2b3c4d", {C::notACommitment("c-1a2b3c4d")}},
        {"- Not A Commitment:c-1A2B3C4D", {C::notACommitment("c-1A2B3C4D")}},
        {"- not a commitment: c-1a2b3c4", {}},
        {"- not a commitment : c-1a2b3c4d", {}},
        {"- alias: Mirel", {C::alias("Mirel")}},
        {"- ALIAS:  Mirel Valdt \t", {C::alias("Mirel Valdt")}},
        {"- alias:", {}},
        {"- alias:   ", {}},
        {"- not: Valdt", {C::Not("Valdt")}},
        {"- not:", {}},
        {"- DONE: c-1a2b3c4d on 2025-03-04", {C::done("c-1a2b3c4d", "2025-03-04")}},
        {"- done:c-1A2B3C4D on   2025-03-04", {C::done("c-1A2B3C4D", "2025-03-04")}},
        {"- done: c-1a2b3c4d ON 2025-03-04", {}},
        {"- done: c-1a2b3c4d on 2025-03-04 on 2025-03-05", {}},
        {"- done: C-1A2B3C4D on 2025-03-04", {}},
        {"- done: c-1a2b3c4d on 2025-3-04", {}},
        {"- done: c-1a2b3c4d on 2025-13-45", {C::done("c-1a2b3c4d", "2025-13-45")}},
        {"- important: c-1a2b3c4d", {C::important("c-1a2b3c4d")}},
        {"- important: c-xyz", {}},
        {"- reword: c-1a2b3c4d: Send the deck: final", {C::reword("c-1a2b3c4d", "Send the deck: final")}},
        {"- Reword:c-1a2b3c4d:Send", {C::reword("c-1a2b3c4d", "Send")}},
        {"- reword: c-1a2b3c4d:", {}},
        {"- reword: c-1a2b3c4d Send", {}},
        {"- something else: x", {}},
        {"- ", {}},
        // Keywords are matched on the body itself: a value after non-ASCII
        // text keeps its exact bytes.
        {"- alias: İlke Şahin", {C::alias("İlke Şahin")}},
        {"- alİas: x", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Corrections::parse(c.line), c.expected) << c.line;
}

TEST(CorrectionsTest, ParseKeepsOrderAndDuplicatesAndNeedsLineFeeds) {
    // Prose and empty lines are passed over without ending the list, and the second "private" is
    // kept.
    const std::string body = "- private\nprose\n- alias: A\n\n- private\n";
    EXPECT_EQ(Corrections::parse(body),
              (std::vector<Correction>{Correction::isPrivate(), Correction::alias("A"), Correction::isPrivate()}));
    // parse() leaves the CR of a CR LF line end in the line; parseIn() normalises first.
    const std::string file = "x\r\n## Corrections\r\n- private\r\n- alias: A\r\n";
    // With the CR left in, "- private\r" fits no form and disappears, while an alias takes any
    // text and carries the CR into its value. Text straight from a file therefore belongs in
    // parseIn().
    EXPECT_EQ(Corrections::parse("- private\r\n- alias: A\r\n"), (std::vector<Correction>{Correction::alias("A\r")}));
    EXPECT_EQ(Corrections::parseIn(file), (std::vector<Correction>{Correction::isPrivate(), Correction::alias("A")}));
}

TEST(CorrectionsTest, LinesRoundTripAndRecipeFilter) {
    // One correction of each kind, with values that could upset the reading back: a colon inside
    // the reworded text and capitals in an id.
    const std::vector<Correction> all{
        Correction::notACommitment("c-1a2b3c4d"),
        Correction::alias("Mirel"),
        Correction::Not("Valdt"),
        Correction::done("c-1A2B3C4D", "2025-03-04"),
        Correction::reword("c-1a2b3c4d", "Send: the deck"),
        Correction::important("c-00000000"),
        Correction::isPrivate(),
    };
    const std::vector<std::string> lines = Corrections::lines(all);
    EXPECT_EQ(lines, (std::vector<std::string>{"not a commitment: c-1a2b3c4d", "alias: Mirel", "not: Valdt",
                                               "done: c-1A2B3C4D on 2025-03-04", "reword: c-1a2b3c4d: Send: the deck",
                                               "important: c-00000000", "private"}));
    std::string body;
    // lines() writes no list marker, and parse() ignores lines without one, so the marker has to
    // be added before the text can be read back.
    for (const std::string& line : lines) body += "- " + line + "\n";
    EXPECT_EQ(Corrections::parse(body), all);

    const std::vector<Correction> forRecipe = Corrections::forRecipe(all);
    // The count shows that exactly one correction was dropped, and the loop below shows that it
    // was the "important" one. Either check alone would let a wrong filter pass.
    EXPECT_EQ(forRecipe.size(), all.size() - 1);
    for (const std::string& line : Corrections::lines(forRecipe)) EXPECT_FALSE(line.starts_with("important: "));
}

// Only the shape counts: four digits, two and two with hyphens between, and nothing around them.
// The calendar is not consulted, so "2025-13-45" passes, as it does in a "done" line.
TEST(CorrectionsTest, IsISODate) {
    struct Case {
        const char* text;
        bool expected;
    };
    // Length is counted in characters, not bytes: each full-width digit takes three bytes in UTF-8
    // and still counts as one. The last case also has ten code points, but the tenth is a
    // combining mark and no digit.
    const Case cases[] = {
        {"2025-03-04", true},
        {"2025-13-45", true},
        {"2025-1-05", false},
        {"2025-01-05 ", false},
        {"2025/01/05", false},
        {"", false},
        {"\uFF12\uFF10\uFF12\uFF15-01-05", true}, // any decimal digit has the shape
        {"2025-01-0\u0301", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Corrections::isISODate(c.text), c.expected) << c.text;
}

} // namespace
} // namespace ostrel
