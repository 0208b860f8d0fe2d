// Tests of the SKILL.md writer: byte-exact round trips, the fixed layout,
// edits that touch only their own lines, and scalar quoting.
#include "OstrelMemoryKit/Skills/SkillFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <variant>

#include "OstrelPlatform/Text.h"
#include "TestSupport.h"

namespace ostrel {
namespace {

// Parses with a fixed origin and instant, which these tests never compare. ADD_FAILURE, unlike an
// ASSERT macro, may stand in a function that returns a value: it marks the test failed, and the
// default Skill lets the caller run on to its own checks.
Skill readBack(const std::string& text) {
    auto result = SkillFile::parse(text, SkillOrigin::yours, platform::Instant{1}, {});
    if (auto* problem = std::get_if<SkillProblem>(&result)) {
        ADD_FAILURE() << "unexpected problem: " << problem->reason << "\n" << text;
        return Skill{};
    }
    return std::get<Skill>(result);
}

// Sets no source, so serialize has no original text to keep and writes the fixed layout. The name
// is a valid one, which leaves the description and the prompt to decide whether there is a file at
// all.
Skill fresh(const std::string& description, const std::string& prompt, SkillOutput output = SkillOutput::doc) {
    Skill skill;
    skill.name = "my-skill";
    skill.description = description;
    skill.prompt = prompt;
    skill.output = output;
    return skill;
}

TEST(SkillFileWriterTest, UnchangedSkillsRoundTripByteForByte) {
    // Each text is its own expected output. Between them they hold what a writer that rebuilt the
    // file from its fields would lose: CR LF endings, a byte order mark, blanks after a fence,
    // comments, quoting style, folded and literal blocks, runs of empty lines, a missing final
    // line end and a lone CR. The unknown output value `fax` has to survive too, since the skill
    // was not changed after reading.
    const char* corpus[] = {
        "---\r\nname: crlf\r\n# a comment\r\ndescription: d\r\nmetadata:\r\n  ostrel-output: email\r\n---\r\n"
        "\r\nLine one\r\nLine two\r\n",
        "\xEF\xBB\xBF---  \nname: bom\ndescription: d\n---\t\nPrompt\n",
        "---\n# top\nname: \"quoted-name\" # why\n\nunknown: [1, 2]\nlist:\n  - a\n  - b\ndescription: >\n"
        "  Folded over\n  two lines.\n\n  Second.\n\n\nmetadata:\n  author: me\n  ostrel-output: "
        "'post'\n---\n"
        "\n\n  Indented prompt\n\n\t\n",
        "---\nname: no-final-eol\ndescription: d\n---\nPrompt without end",
        "---\nname: blank-body\ndescription: d\n---\n\n   \n\t",
        "---\nname: fence-only\ndescription: d\n---",
        "---\nname: fence-eol\ndescription: d\n---\n",
        "---\nname: literal\ndescription: |\n  a\n    b\nmetadata: {ostrel-output: email}\nextra:\n---\nx\n",
        "---\n\nname: unknown-output\ndescription: 'it''s'\nmetadata:\n  ostrel-output: "
        "fax\n\n---\n\xC2\xA0\n",
        "---\nname: lone-cr\ndescription: d\n---\na\rb\r",
    };
    for (const char* text : corpus) EXPECT_EQ(SkillFile::serialize(readBack(text)).value(), text) << text;
}

TEST(SkillFileWriterTest, FixedLayoutWithoutSource) {
    EXPECT_EQ(SkillFile::serialize(fresh("Posts it.", "Do the thing.", SkillOutput::post)).value(),
              "---\nname: my-skill\ndescription: Posts it.\nmetadata:\n  ostrel-output: post\n---\n\n"
              "Do the thing.\n");
    // An empty prompt ends the file at the closing fence, without the empty line that otherwise
    // separates the two. The output is spelled out even when it is doc.
    EXPECT_EQ(SkillFile::serialize(fresh("Docs", "")).value(),
              "---\nname: my-skill\ndescription: Docs\nmetadata:\n  ostrel-output: doc\n---\n");
    // A blank description borrows the prompt's first sentence; with nothing
    // to borrow there is no file, as the reader refuses an empty description.
    EXPECT_EQ(SkillFile::serialize(fresh(" ", "First one. Second one.")).value(),
              "---\nname: my-skill\ndescription: First one.\nmetadata:\n  ostrel-output: doc\n---\n\n"
              "First one. Second one.\n");
    EXPECT_EQ(SkillFile::serialize(fresh("", "")), std::nullopt);
}

TEST(SkillFileWriterTest, DescriptionFor) {
    struct Case {
        const char* name;
        std::string description, prompt, written;
    };
    // A description that isn't blank wins as it stands, spaces included; the other cases derive
    // one from the prompt. A sentence ends at its mark only when the text breaks there, so the
    // point in 2.0 doesn't count. The limit is in UTF-16 units: 1023 letters plus an emoji of two
    // units make 1025, and the emoji is dropped whole, leaving 1023, because half of a surrogate
    // pair is not a character.
    const Case cases[] = {
        {"kept untrimmed", " Mine ", "P.", " Mine "},
        {"first sentence", "", "  Say hi! Then go.", "Say hi!"},
        {"stops at a line end", "", "Line one\nLine two.", "Line one"},
        {"decimal point", "", "Ship 2.0 today. Later", "Ship 2.0 today."},
        {"whole prompt", "", "No stop", "No stop"},
        {"cut to 1024 units", "", std::string(1023, 'a') + "\xF0\x9F\x98\x80", std::string(1023, 'a')},
    };
    for (const Case& c : cases) EXPECT_EQ(SkillFile::description(fresh(c.description, c.prompt)), c.written) << c.name;
}

TEST(SkillFileWriterTest, EditsTouchOnlyTheirLines) {
    // The name carries a trailing comment and a continuation line, and the description is a folded
    // block, so both fields span more than one line. The empty lines and `other` belong to neither
    // field.
    const std::string original =
        "---\n# keep\nname: old-name # was\n  continued\n\ndescription: >\n  Folded\n  text.\n\n"
        "other: x\n---\n\nPrompt.\n\n";
    const Skill base = readBack(original);

    // Only the prompt text is swapped. The empty line before it and the extra one after it come
    // from the file, which is why the result ends in two line ends.
    Skill prompt = base;
    prompt.prompt = "New prompt.";
    EXPECT_EQ(SkillFile::serialize(prompt).value(),
              "---\n# keep\nname: old-name # was\n  continued\n\ndescription: >\n"
              "  Folded\n  text.\n\nother: x\n---\n\nNew prompt.\n\n");

    // Replacing a value takes all its lines, so `# was` and `continued` go with the old name,
    // while `# keep` above and the empty line below stay.
    Skill renamed = base;
    renamed.name = "new-name";
    EXPECT_EQ(SkillFile::serialize(renamed).value(),
              "---\n# keep\nname: new-name\n\ndescription: >\n  Folded\n  text.\n\n"
              "other: x\n---\n\nPrompt.\n\n");

    // Three folded lines become one. The new value has a colon followed by a space, which YAML
    // would take for a nested mapping in a plain scalar, hence the quotes.
    Skill described = base;
    described.description = "Plain now: with colon";
    EXPECT_EQ(SkillFile::serialize(described).value(),
              "---\n# keep\nname: old-name # was\n  continued\n\n"
              "description: \"Plain now: with colon\"\n\nother: x\n---\n\n"
              "Prompt.\n\n");
    EXPECT_EQ(readBack(SkillFile::serialize(described).value()).description, "Plain now: with colon");
}

TEST(SkillFileWriterTest, SetsTheOutputItem) {
    struct Case {
        const char* name;
        std::string frontmatter; // between the fences, after name and description
        SkillOutput output;
        std::string written;
    };
    // An added item goes after the last child but before trailing empty lines, with the indent of
    // the first child: three spaces as for `a`, not the two of `b`. Whether a line is rewritten
    // depends on the value read, not on the text: `x` reads as doc, so asking for doc leaves the
    // inline map alone, while asking for email turns it into a block. In the same way `# c`
    // survives when email is set over email.
    const Case cases[] = {
        {"replaces the item, keeping its indent", "metadata:\n    ostrel-output: email\n  b: 1\n", SkillOutput::post,
         "metadata:\n    ostrel-output: post\n  b: 1\n"},
        {"adds after the children, indented like the first", "metadata:\n   a: 1\n  # c\n  b: 2\n\n",
         SkillOutput::invite, "metadata:\n   a: 1\n  # c\n  b: 2\n   ostrel-output: invite\n\n"},
        {"no children: two spaces", "metadata:\n\n", SkillOutput::email, "metadata:\n  ostrel-output: email\n\n"},
        {"no metadata: appended after the last entry", "other: x\n\n", SkillOutput::prompt,
         "other: x\n\nmetadata:\n  ostrel-output: prompt\n"},
        {"back to the value read", "metadata:\n  ostrel-output: email # c\n", SkillOutput::email,
         "metadata:\n  ostrel-output: email # c\n"},
        {"inline map left alone while unchanged", "metadata: {ostrel-output: x}\n", SkillOutput::doc,
         "metadata: {ostrel-output: x}\n"},
        {"inline map rewritten on change", "metadata: {ostrel-output: x}\n", SkillOutput::email,
         "metadata:\n  ostrel-output: email\n"},
        {"item nested or without a space", "metadata:\n  n:\n    ostrel-output:email\n", SkillOutput::post,
         "metadata:\n  n:\n    ostrel-output: post\n"},
    };
    const std::string head = "---\nname: a\ndescription: d\n";
    for (const Case& c : cases) {
        Skill skill = readBack(head + c.frontmatter + "---\nP\n");
        skill.output = c.output;
        const std::string text = SkillFile::serialize(skill).value();
        EXPECT_EQ(text, head + c.written + "---\nP\n") << c.name;
        // Reading the text again shows that the item landed where the parser looks for it, which
        // the text comparison alone can't tell.
        EXPECT_EQ(readBack(text).output, c.output) << c.name;
    }
    // A source without entries gets just the two metadata lines.
    SkillSource bare;
    bare.eol = "\n";
    // With no entries there are no name or description lines to replace, and rewrite adds none,
    // although the skill has both. The output doc equals the default of the source's read values,
    // so nothing is added for it either.
    EXPECT_EQ(SkillFile::rewrite(fresh("d", "p"), bare), std::vector<std::string>{});
    EXPECT_EQ(SkillFile::rewrite(fresh("d", "p", SkillOutput::post), bare),
              (std::vector<std::string>{"metadata:", "  ostrel-output: post"}));
    // The indent comes back exactly as written, tab included, and the space before the colon is
    // dropped from the key. A line with a value after the colon gives nothing.
    EXPECT_EQ(SkillFile::indentedKey("\t key.x :"), std::make_pair(std::string("\t "), std::string("key.x")));
    EXPECT_EQ(SkillFile::indentedKey("key: x"), std::nullopt);
}

TEST(SkillFileWriterTest, PromptSurroundings) {
    // A file whose prompt was empty gets exactly one empty line before a new prompt.
    Skill empty = readBack("---\nname: a\ndescription: d\n---\n\n\n\n");
    empty.prompt = "Now.";
    EXPECT_EQ(SkillFile::serialize(empty).value(), "---\nname: a\ndescription: d\n---\n\nNow.\n");
    // The closing fence has no line end here, so the writer has to supply that as well as the
    // empty line; otherwise the prompt would run on from the fence.
    Skill bare = readBack("---\nname: a\ndescription: d\n---");
    bare.prompt = "Now.";
    EXPECT_EQ(SkillFile::serialize(bare).value(), "---\nname: a\ndescription: d\n---\n\nNow.\n");
    // Clearing a prompt keeps the file's lead and tail.
    Skill cleared = readBack("---\nname: a\ndescription: d\n---\n\nOld.\n");
    cleared.prompt = "";
    // The lead is one line end and the tail another. With nothing between them, two empty lines
    // follow the fence.
    EXPECT_EQ(SkillFile::serialize(cleared).value(), "---\nname: a\ndescription: d\n---\n\n\n");
}

TEST(SkillFileWriterTest, PromptCarriageReturnsInAnLFFile) {
    struct Case {
        std::string prompt, written;
    };
    // A run of CRs is dropped where it meets a line end or the end of the prompt, since the writer
    // adds an LF there and the pair would read as CR LF. A CR inside a line is content and stays,
    // so `a\r\rb\r\r` loses only its last two.
    const Case cases[] = {
        {"a\r\nb", "a\nb"}, {"a\r\r\nb", "a\nb"}, {"abc\r", "abc"}, {"a\rb", "a\rb"}, {"a\r\rb\r\r", "a\r\rb"},
    };
    for (const Case& c : cases) {
        const std::string text = SkillFile::serialize(fresh("d", c.prompt)).value();
        EXPECT_EQ(text,
                  "---\nname: my-skill\ndescription: d\nmetadata:\n  ostrel-output: doc\n---\n\n" + c.written + "\n");
        EXPECT_EQ(readBack(text).name, "my-skill");
        // The same prompts go through the other path, where the line ending is known from the file
        // read and not from the fixed layout.
        Skill edited = readBack("---\nname: a\ndescription: d\n---\n\nOld\n");
        edited.prompt = c.prompt;
        EXPECT_EQ(SkillFile::serialize(edited).value(), "---\nname: a\ndescription: d\n---\n\n" + c.written + "\n");
    }
    // A CR LF file keeps the prompt as given.
    Skill crlf = readBack("---\r\nname: a\r\ndescription: d\r\n---\r\nOld\r\n");
    // No empty line appears after the fence: the old prompt had none before it, and one is added
    // only where there was no prompt. The final CR LF is the file's own tail.
    crlf.prompt = "x\r\ny";
    EXPECT_EQ(SkillFile::serialize(crlf).value(), "---\r\nname: a\r\ndescription: d\r\n---\r\nx\r\ny\r\n");
}

TEST(SkillFileWriterTest, QuotesScalarsThatWouldReadBackDifferently) {
    struct Case {
        std::string value, written;
    };
    // Quotes are used only where a plain scalar would change: a colon at the end or before a
    // space, a leading indicator, a word or number of another type, blanks at either end, a
    // comment start after a blank, a tab or a line feed. The no-break space counts as a blank
    // here. Quotes and backslashes inside a plain value are literal, so they are escaped only once
    // something else, such as the leading `@`, forces the quotes.
    const Case cases[] = {
        {"a: b", "\"a: b\""},
        {"ends:", "\"ends:\""},
        {"-lead", "\"-lead\""},
        {"Yes", "\"Yes\""},
        {"NULL", "\"NULL\""},
        {"1.5", "\"1.5\""},
        {"6e10", "\"6e10\""},
        {"a\tb", "\"a\\tb\""},
        {"", "\"\""},
        {" lead", "\" lead\""},
        {"trail\xC2\xA0", "\"trail\xC2\xA0\""},
        {"a #b", "\"a #b\""},
        {"Notes\xC2\xA0#team", "\"Notes\xC2\xA0#team\""},
        {"#x", "\"#x\""},
        {"two\nlines", "\"two\\nlines\""},
        {"say \"hi\" \\o/", "say \"hi\" \\o/"},
        {"'q", "\"'q\""},
        {"@at \"q\" \\", "\"@at \\\"q\\\" \\\\\""},
        {"a#b", "a#b"},
        {"50%", "50%"},
        {"1e", "1e"},
        {"0x1F", "0x1F"},
        {"12a", "12a"},
        {"a:b", "a:b"},
        {"a\rb", "a\rb"},
        {"caf\xC3\xA9 \xE2\x80\xA8 x", "caf\xC3\xA9 \xE2\x80\xA8 x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SkillFile::yamlScalar(c.value), c.written) << c.value;
        // A blank description with an empty prompt makes serialize return nothing, and value()
        // would throw on it. The empty string is the one case skipped here.
        if (SkillText::trim(c.value).empty()) continue;
        // Whatever the form, the reader gives the value back.
        EXPECT_EQ(readBack(SkillFile::serialize(fresh(c.value, "")).value()).description, c.value) << c.value;
    }
}

TEST(SkillFileWriterTest, OtherTypes) {
    // The check is broader than YAML's own numbers: digits with underscores or several points
    // count too, as in 1_000 and 1.2.3. Letter case doesn't matter for the words.
    const char* others[] = {"12", "-3.5", ".5", "1_000", "1.2.3", "6e10", "+1E-3", "true", "Off", "~", "no"};
    for (const char* value : others) EXPECT_TRUE(SkillFile::readsAsAnotherType(value)) << value;
    // An exponent needs digits after it and a number needs a digit at all, and the whole value has
    // to match: `nope` is a string although it starts with `no`.
    const char* strings[] = {"1e", "0x1F", "12a", "-", "+", "1e+", "e5", "nope", "1.5x"};
    for (const char* value : strings) EXPECT_FALSE(SkillFile::readsAsAnotherType(value)) << value;
}

TEST(SkillFileWriterTest, RefusesWhatTheReaderWouldRefuse) {
    // Each value the reader refuses, beside its neighbour that reads back.
    const std::string longest(SkillFile::descriptionMax, 'd');
    const std::string astral = "\U0001F600"; // two UTF-16 units
    struct Case {
        const char* what;
        std::string name, description;
        bool written;
    };
    // Both astral cases pin the unit of the limit. 512 such scalars are 1024 UTF-16 units but 2048
    // bytes, so counting bytes would refuse them. One `d` less plus one astral scalar is as many
    // characters as the longest description but one unit more, so counting characters would accept
    // it.
    const Case cases[] = {
        {"longest description", "my-skill", longest, true},
        {"one unit over", "my-skill", longest + "d", false},
        {"512 astral scalars", "my-skill",
         [&] {
             std::string out;
             for (int i = 0; i < 512; ++i) out += astral;
             return out;
         }(),
         true},
        {"an astral scalar past the limit", "my-skill", longest.substr(1) + astral, false},
        {"valid name", "a-1", "d", true},
        {"capital letter", "My-skill", "d", false},
        {"space", "my skill", "d", false},
        {"two hyphens", "my--skill", "d", false},
        {"empty name", "", "d", false},
        {"65 letters", std::string(65, 'a'), "d", false},
    };
    for (const Case& c : cases) {
        Skill skill = fresh(c.description, "Prompt.");
        skill.name = c.name;
        const std::optional<std::string> text = SkillFile::serialize(skill);
        // ASSERT ends the test when the outcome is wrong; an expected refusal passes it and has to
        // be skipped before the text is dereferenced.
        ASSERT_EQ(text.has_value(), c.written) << c.what;
        if (!text) continue;
        const Skill back = readBack(*text);
        EXPECT_EQ(back.name, c.name) << c.what;
        EXPECT_EQ(back.description, c.description) << c.what;
    }
    // A skill read from a file and renamed to a bad name is refused too.
    Skill renamed = readBack("---\nname: a\ndescription: d\n---\n\nP\n");
    renamed.name = "A";
    EXPECT_EQ(SkillFile::serialize(renamed), std::nullopt);
}

// A SKILL.md of the user's, with random entries of its own around the name
// and description lines (comments, other keys, look-alikes of the two keys:
// commented out, with a longer key, nested or inside a block scalar), edited
// at random: every edit rewrites the edited field's lines alone, and the
// file reads back with the new values.
TEST(SkillFileWriterTest, RandomUserLinesAroundTheEditedFieldsSurviveEveryEdit) {
    // No entry may have a line that starts with `name:` or `description:` in the first column, nor
    // a bare `---` line. userLines would take the first two for the edited fields and the last for
    // the closing fence.
    const std::string entries[] = {"# keep",
                                   "",
                                   "# name: commented-out",
                                   "# description: commented out",
                                   "names: x",
                                   "name_of: y",
                                   "other: \"name: z\"",
                                   "metadata:\n  name: nested\n  description: nested",
                                   "notes: |\n  name: inside\n  description: inside\n  ---",
                                   "tags:\n  - name: a\n  - description: b",
                                   "license: MIT # name: no"};
    const std::string names[] = {"my-skill", "new-name", "a-1", "names"};
    // Each value is acceptable as a description, so serialize never has a reason to refuse;
    // several need quotes to read back as strings.
    const std::string descriptions[] = {"Does a thing.",      "name: looks like a key",
                                        "Has # a hash",       "x: y",
                                        "Ends with a colon:", "---",
                                        "description: again"};
    const std::string prompts[] = {"Prompt.", "---\nname: inside the prompt\n---", "", "Line one.\n\nLine two.",
                                   "# Heading\ndescription: not a key"};
    // The fixed seed gives the same sequence on every run, so a mismatch can be reproduced.
    ostrel::testing::XorShift next{0x2545F4914F6CDD1Dull};
    auto some = [&] {
        std::string out;
        for (size_t n = next(3); n > 0; --n) out += entries[next(std::size(entries))] + "\n";
        return out;
    };
    // The front matter without the lines of `name` and `description` (each
    // key's line and the indented lines after it), and the prompt part cut off.
    auto userLines = [](const std::string& text) {
        std::string out;
        bool field = false;
        // The search starts at the line end of the opening fence, index 3. For `---\nname:
        // a\n---\n` it finds index 11, and the 8 characters from index 4 are `name: a` with its
        // line end.
        const size_t close = text.find("\n---\n", 3);
        for (const std::string& line : platform::text::split(text.substr(4, close - 3), "\n")) {
            if (line.starts_with("name:") || line.starts_with("description:")) {
                field = true;
                continue;
            }
            // Indented lines are dropped only straight after a field line. Any other line clears
            // the flag, so the nested `name:` under `metadata:` is kept.
            if (field && line.starts_with(" ")) continue;
            field = false;
            out += line + "\n";
        }
        return out;
    };

    int edits = 0, mismatches = 0;
    std::string firstMismatch;
    for (int run = 0; run < 400; ++run) {
        const std::string original = "---\n" + some() + "name: my-skill\n" + some() + "description: Does a thing.\n" +
                                     some() + "---\n\nPrompt.\n";
        std::string text = original;
        // Each step edits the result of the one before, yet the user's lines are compared with
        // those of the original, so damage that builds up over six edits shows as well.
        for (int step = 0; step < 6; ++step) {
            Skill skill = readBack(text);
            switch (next(3)) {
                case 0: skill.name = names[next(std::size(names))]; break;
                case 1: skill.description = descriptions[next(std::size(descriptions))]; break;
                default: skill.prompt = prompts[next(std::size(prompts))]; break;
            }
            const std::optional<std::string> written = SkillFile::serialize(skill);
            ASSERT_TRUE(written) << text;
            ++edits;
            const Skill back = readBack(*written);
            if (back.name != skill.name || back.description != skill.description || back.prompt != skill.prompt ||
                userLines(*written) != userLines(original)) {
                // Counting goes on after a mismatch, but only the first is kept, with the text
                // before and after the edit.
                if (mismatches++ == 0) firstMismatch = text + "\n=== became ===\n" + *written;
            }
            text = *written;
        }
    }
    EXPECT_EQ(mismatches, 0) << firstMismatch;
    std::printf("[ property ] %d edits, %d mismatches\n", edits, mismatches);
}

} // namespace
} // namespace ostrel
