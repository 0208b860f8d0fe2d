// Reading timeline and commitments answers, and their prose fallbacks.
#include "OstrelAnswerKit/StructuredAnswerParser.h"

#include <gtest/gtest.h>

#include "OstrelPlatform/Text.h"

namespace ostrel {
namespace {

using Item = StructuredAnswer::Item;
// Citation markers count from 1, so [1] stands for "a".
const std::vector<std::string> ids{"a", "b", "c"};

TEST(StructuredAnswerParserTest, Timeline) {
    std::string text =
        "Three items shipped.\n## Timeline\n- 2024-05-02 \u2014 Kickoff [1]\n- undated \u2014 Budget approved [2][1]\n"
        "- Q3 \u2014 Launch\n";
    // The text before the heading becomes the summary, and each bullet below it becomes an item.
    StructuredAnswer answer = StructuredAnswerParser::parse(text, AnswerShape::timeline, ids);
    EXPECT_EQ(answer.shape, AnswerShape::timeline);
    EXPECT_EQ(answer.summary, "Three items shipped.");
    EXPECT_FALSE(answer.proseText.has_value());
    // The full list is handed on, even though the text never cites [3].
    EXPECT_EQ(answer.citationIDs, ids);
    ASSERT_EQ(answer.items.size(), 3u);
    EXPECT_EQ(answer.items[0], (Item{"2024-05-02", std::nullopt, "Kickoff [1]", {1}}));
    // "undated" is removed from the text and leaves the day empty. Indices keep the order in which
    // they are written.
    EXPECT_EQ(answer.items[1], (Item{std::nullopt, std::nullopt, "Budget approved [2][1]", {2, 1}}));
    // "Q3" is not a day, so the line is not split and keeps its dash.
    EXPECT_EQ(answer.items[2], (Item{std::nullopt, std::nullopt, "Q3 \u2014 Launch", {}}));
}

TEST(StructuredAnswerParserTest, HeadingRules) {
    struct Case {
        const char* text;
        AnswerShape shape;
    };
    // Case and surrounding blanks in the heading do not matter, but a trailing colon does. A
    // heading needs at least one bullet or "(none)" below it to count, and a bullet is "- " or "*
    // ": "-dash" lacks the space, and other bullet signs and numbering are not read.
    for (const Case& c :
         {Case{"  \t## COMMITMENTS \t\n- Orvane \u2014 send it [1]", AnswerShape::commitments},
          Case{"## Commitments:\n- Orvane \u2014 send it [1]", AnswerShape::prose},
          Case{"## Commitments\n(none)", AnswerShape::commitments}, Case{"## Commitments", AnswerShape::prose},
          Case{"## Commitments\nno bullets\n-dash\n\u2022 bullet\n1. Kickoff", AnswerShape::prose},
          Case{"Just words", AnswerShape::prose}}) {
        StructuredAnswer answer = StructuredAnswerParser::parse(c.text, AnswerShape::commitments, ids);
        EXPECT_EQ(answer.shape, c.shape) << c.text;
        if (c.shape == AnswerShape::prose) {
            // The fallback keeps the whole answer, heading included, with only the outer
            // whitespace trimmed.
            EXPECT_EQ(answer.proseText, std::string(platform::text::trimWhitespaceAndNewlines(c.text))) << c.text;
            EXPECT_FALSE(answer.summary.has_value());
            EXPECT_TRUE(answer.items.empty());
        } else {
            EXPECT_FALSE(answer.proseText.has_value()) << c.text;
        }
    }
    StructuredAnswer none = StructuredAnswerParser::parse("## Commitments\n(none)", AnswerShape::commitments, ids);
    // "(none)" is a valid answer with no items, distinct from the prose fallback.
    EXPECT_TRUE(none.items.empty());
}

TEST(StructuredAnswerParserTest, CommitmentOwners) {
    // One character over the longest head accepted as an owner; the 40 y's below just fit.
    std::string longHead(41, 'x');
    std::string text = "## Commitments\n- Orvane \u2014 send it [3] and [3]\n* UNOWNED \u2014 book room [7]\n- " +
                       longHead + " \u2014 too long [123]\n- " + std::string(40, 'y') + " \u2014 fits";
    StructuredAnswer answer = StructuredAnswerParser::parse(text, AnswerShape::commitments, ids);
    ASSERT_EQ(answer.items.size(), 4u);
    // A repeated marker is listed once, though the text keeps both.
    EXPECT_EQ(answer.items[0], (Item{std::nullopt, "Orvane", "send it [3] and [3]", {3}}));
    // Index 7 is kept although there are only three ids, so an index is not bound to lie within
    // the list. "UNOWNED" in any case leaves the owner empty.
    EXPECT_EQ(answer.items[1], (Item{std::nullopt, std::nullopt, "book room [7]", {7}}));
    EXPECT_EQ(answer.items[2].owner, std::nullopt);
    EXPECT_EQ(answer.items[2].text, longHead + " \u2014 too long [123]");
    // A marker of three digits is not read as a citation.
    EXPECT_TRUE(answer.items[2].citationIndices.empty());
    EXPECT_EQ(answer.items[3].owner, std::string(40, 'y'));
}

TEST(StructuredAnswerParserTest, ProseAndBlank) {
    StructuredAnswer prose =
        StructuredAnswerParser::parse("  ## Timeline\n- 2024-01-01 \u2014 x ", AnswerShape::prose, ids);
    EXPECT_EQ(prose.shape, AnswerShape::prose);
    // When prose is asked for, a heading is plain text and no items are read.
    EXPECT_EQ(prose.proseText, "## Timeline\n- 2024-01-01 \u2014 x");
    StructuredAnswer blank = StructuredAnswerParser::parse(" \n\t ", AnswerShape::timeline, ids);
    // Blank text gives neither prose text nor a summary, but the ids are still attached.
    EXPECT_EQ(blank, (StructuredAnswer{AnswerShape::prose, std::nullopt, {}, std::nullopt, ids}));
}

TEST(StructuredAnswerParserTest, Days) {
    // Only the pattern of digits and hyphens is checked, not whether the day exists in a calendar.
    EXPECT_TRUE(StructuredAnswerParser::isDay("2024-13-99"));
    EXPECT_TRUE(StructuredAnswerParser::isDay("\u0662\u0660\u0662\u0664-01-01")); // other number characters
    EXPECT_FALSE(StructuredAnswerParser::isDay("2024/01/01"));
    EXPECT_FALSE(StructuredAnswerParser::isDay("2024-01-0a"));
    EXPECT_FALSE(StructuredAnswerParser::isDay("2024-01-011"));
}

} // namespace
} // namespace ostrel
