// Tests of the SKILL.md reader: fences and line endings, the failure order,
// front-matter grouping, scalar decoding, the output word, the prompt's
// surroundings, and the name and text helpers.
#include "OstrelMemoryKit/Skills/SkillFile.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace ostrel {
namespace {

// Feeds SKILL.md texts to the reader and compares either the Skill it returns or the reason it
// gives for refusing. Most tests build a text with withFrontmatter, then go through parsed when
// they expect a Skill or problemOf when they expect a reason; both rest on parse, which fills in a
// fixed origin and this time. Besides the decoded values, the tests look at the source record,
// which keeps fences, grouped lines, line ending and the blank text around the prompt as they were
// written. The remaining tests call the name, title and text helpers directly, without a file.
const platform::Instant when{1'700'000'000};

std::variant<Skill, SkillProblem> parse(const std::string& text, const std::vector<std::string>& files = {}) {
    return SkillFile::parse(text, SkillOrigin::yours, when, files);
}

// A refusal is recorded as a failure without ending the test, and an empty Skill is returned.
// Callers therefore assert that source is set before they reach into it.
Skill parsed(const std::string& text, const std::vector<std::string>& files = {}) {
    auto result = parse(text, files);
    if (auto* problem = std::get_if<SkillProblem>(&result)) {
        ADD_FAILURE() << "unexpected problem: " << problem->reason << "\n" << text;
        return Skill{};
    }
    return std::get<Skill>(result);
}

// Turns both outcomes into a string, so tables can compare with one check; "(read)" marks a text
// that was accepted.
std::string problemOf(const std::string& text) {
    auto result = parse(text);
    if (auto* problem = std::get_if<SkillProblem>(&result)) return problem->reason;
    return "(read)";
}

// The argument must be empty or end in a newline; otherwise the closing fence would be glued to
// the last front-matter line.
std::string withFrontmatter(const std::string& lines) { return "---\n" + lines + "---\nBody\n"; }

TEST(SkillFileReaderTest, FailsInOrderWithTheRightReason) {
    struct Case {
        const char* name;
        std::string text;
        std::string reason;
    };
    const std::string ok = "description: d\n";
    // The checks run in a fixed order: opening fence, closing fence, grouping of the lines, name,
    // then description. The first fault decides the reason, so a name with a space and no
    // description at all reports the space.
    const Case cases[] = {
        {"empty text", "", "SKILL.md has no frontmatter"},
        {"leading space on the fence", " ---\nname: a\n" + ok + "---\n", "SKILL.md has no frontmatter"},
        {"four hyphens", "----\nname: a\n" + ok + "---\n", "SKILL.md has no frontmatter"},
        {"only a fence", "---", "SKILL.md's frontmatter isn't closed"},
        {"closing fence indented", "---\nname: a\n" + ok + " ---\n", "SKILL.md's frontmatter isn't closed"},
        {"closing four hyphens", "---\nname: a\n" + ok + "----\n", "SKILL.md's frontmatter isn't closed"},
        {"no space after the colon", withFrontmatter("name:my-skill\n" + ok), "Can't read SKILL.md's frontmatter"},
        {"indented first line", withFrontmatter("  name: a\n" + ok), "Can't read SKILL.md's frontmatter"},
        {"indented after a comment", withFrontmatter("# c\n  x: y\nname: a\n" + ok),
         "Can't read SKILL.md's frontmatter"},
        {"list item in column one", withFrontmatter("name: a\n- x\n" + ok), "Can't read SKILL.md's frontmatter"},
        {"empty front matter", "---\n---\n", "SKILL.md has no name"},
        {"capital Name", withFrontmatter("Name: a\n" + ok), "SKILL.md has no name"},
        {"name unterminated quote", withFrontmatter("name: 'abc\n" + ok), "Can't read SKILL.md's name"},
        {"name as nested map", withFrontmatter("name:\n  first: a\n" + ok), "Can't read SKILL.md's name"},
        {"name breaks a rule before the description is looked at", withFrontmatter("name: \"a b\"\n"),
         "The name has spaces"},
        {"name ending in a hyphen", withFrontmatter("name: a-\n" + ok), "The name starts or ends with a hyphen"},
        {"name of 65", withFrontmatter("name: " + std::string(65, 'a') + "\n" + ok),
         "The name is longer than 64 characters"},
        {"no description", withFrontmatter("name: a\n"), "SKILL.md has no description"},
        {"description alone on its key line", withFrontmatter("name: a\ndescription:\n"), "The description is empty"},
        {"description with an indented line below an empty head", withFrontmatter("name: a\ndescription:\n  more\n"),
         "Can't read SKILL.md's description"},
        {"description missing its closing quote", withFrontmatter("name: a\ndescription: \"abc\n"),
         "Can't read SKILL.md's description"},
        {"description blank inside quotes", withFrontmatter("name: a\ndescription: \"  \"\n"),
         "The description is empty"},
    };
    for (const Case& c : cases) EXPECT_EQ(problemOf(c.text), c.reason) << c.name;
}

TEST(SkillFileReaderTest, NameAndDescriptionLimits) {
    const auto file = [](const std::string& name, const std::string& description) {
        return withFrontmatter("name: " + name + "\ndescription: " + description + "\n");
    };
    EXPECT_EQ(parsed(file(std::string(64, 'a'), "d")).name, std::string(64, 'a'));
    EXPECT_EQ(parsed(file("a", std::string(1024, 'x'))).description.size(), 1024u);
    EXPECT_EQ(problemOf(file("a", std::string(1025, 'x'))), "The description is longer than 1024 characters");
    // An emoji is two UTF-16 units.
    std::string emoji;
    // 512 emoji are 1024 UTF-16 units but 2048 UTF-8 bytes. They are accepted, and one more letter
    // makes 1025 units, so a limit counted in bytes or in code points would fail one of the two
    // checks below.
    for (int i = 0; i < 512; ++i) emoji += "\xF0\x9F\x98\x80";
    EXPECT_EQ(problemOf(file("a", emoji)), "(read)");
    EXPECT_EQ(problemOf(file("a", emoji + "x")), "The description is longer than 1024 characters");
    // White space kept inside quotes counts.
    EXPECT_EQ(problemOf(file("a", "\"" + std::string(1023, 'x') + "  \"")),
              "The description is longer than 1024 characters");
}

TEST(SkillFileReaderTest, DecodesValues) {
    struct Case {
        const char* name;
        std::string value; // as written after "description: "
        std::string decoded;
    };
    const Case cases[] = {
        {"plain", "Writes things", "Writes things"},
        {"trailing comment dropped", "Notes # aside", "Notes"},
        {"comment after a tab", "Notes\t# aside", "Notes"},
        {"hash without space kept", "a#b c", "a#b c"},
        {"value that is only a comment", "# just this", "# just this"},
        {"single quotes", "'it''s here' trailing", "it's here"},
        {"double quotes with escapes", "\"caf\\u00e9 \\r \\\" \\\\ \\t|\\n|\\q\"", "caf\xC3\xA9 r \" \\ \t|\n|q"},
        {"surrogate pair", "\"\\ud83d\\ude00\"", "\xF0\x9F\x98\x80"},
        {"lone surrogate", "\"x\\ud83d\"", "x\xEF\xBF\xBD"},
        {"lenient hex unit", "\"\\u  41|\\u+41xB\"", "A|AB"},
        {"anything after the closing quote ignored", "\"quoted\" rest", "quoted"},
        {"double-quoted hash kept", "\"a #b\"", "a #b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parsed(withFrontmatter("name: a\ndescription: " + c.value + "\n")).description, c.decoded) << c.name;
    }
    const char* unreadable[] = {"'", "\"", "\"abc", "'abc", "\"abc\\", "\"\\u00e\""};
    for (const char* value : unreadable) {
        EXPECT_EQ(problemOf(withFrontmatter(std::string("name: a\ndescription: ") + value + "\n")),
                  "Can't read SKILL.md's description")
            << value;
    }
}

TEST(SkillFileReaderTest, ContinuationAndBlockValues) {
    struct Case {
        const char* name;
        std::string entry;
        std::string decoded;
    };
    // A blank line means different things by style. In a plain value it vanishes, so "second" and
    // "third" are joined by one space; in a folded value one blank line gives one newline and two
    // give two. Blank lines at the end of a block are dropped. The literal case loses its common
    // indent of two, so the line indented by four keeps two spaces.
    const Case cases[] = {
        {"plain continued on indented lines", "description: first\n   second\n\n  third\n", "first second third"},
        {"folded", "description: >\n  one\n  two\n\n  three\n\n\n", "one two\nthree"},
        {"literal keeps lines and extra indent", "description: |\n  one\n    two\n  three\n", "one\n  two\nthree"},
        {"indicator followed by a comment", "description: >- # folded\n  a\n  b\n", "a b"},
        {"folded with two blank lines between", "description: >\n  a\n\n\n  b\n", "a\n\nb"},
    };
    for (const Case& c : cases) {
        const Skill skill = parsed(withFrontmatter("name: a\n" + c.entry));
        EXPECT_EQ(skill.description, c.decoded) << c.name;
    }
    // With no line holding text there is no indent to measure, and the result is empty.
    EXPECT_EQ(SkillFile::blockScalar(false, {"  ", "   ", ""}), "");
    // The first line sets an indent of two. The line of six spaces keeps four of them and stays,
    // while the line of one space has nothing left and is dropped as an empty line at the end.
    EXPECT_EQ(SkillFile::blockScalar(false, {"  a", "      ", " "}), "a\n    ");
}

TEST(SkillFileReaderTest, FencesLineEndingsAndByteOrderMark) {
    // Spaces and tabs after the hyphens do not spoil a fence, and neither does a byte order mark
    // before the first one. They are kept in open and close so that the fence lines are held
    // exactly as written.
    const Skill bom = parsed("\xEF\xBB\xBF---  \nname: a\ndescription: d\n---\t\nBody\n");
    ASSERT_TRUE(bom.source);
    EXPECT_EQ(bom.source->open, "\xEF\xBB\xBF---  ");
    EXPECT_EQ(bom.source->close, "---\t");
    EXPECT_EQ(bom.source->eol, "\n");

    // One CR LF anywhere makes CR LF the only line ending; lone LFs stay inside lines.
    const Skill crlf = parsed("---\r\nname: a\r\ndescription: d\r\n---\r\nOne\nTwo\r\n");
    ASSERT_TRUE(crlf.source);
    EXPECT_EQ(crlf.source->eol, "\r\n");
    EXPECT_EQ(crlf.source->entries[0].lines, std::vector<std::string>{"name: a"});
    EXPECT_EQ(crlf.prompt, "One\nTwo");
    EXPECT_EQ(crlf.source->tail, "\r\n");
    // A CR LF in the body alone makes the whole LF front matter one line.
    EXPECT_EQ(problemOf("---\nname: a\ndescription: d\n---\nx\r\n"), "SKILL.md has no frontmatter");
}

TEST(SkillFileReaderTest, GroupsFrontmatterLines) {
    const Skill skill =
        parsed(withFrontmatter("\n# lead comment\nname: a # old\n\ndescription : d\n  # inner\nextra: {x: 1}\n\n"));
    ASSERT_TRUE(skill.source);
    // Blank and comment lines before the first key become entries of their own without a key.
    // After a key, blank lines and indented lines belong to the entry above them, which is why the
    // empty line follows "name: a # old" in the same entry.
    const std::vector<FrontmatterEntry> expected{
        {std::nullopt, {""}},
        {std::nullopt, {"# lead comment"}},
        {"name", {"name: a # old", ""}},
        {"description", {"description : d", "  # inner"}},
        {"extra", {"extra: {x: 1}", ""}},
    };
    EXPECT_EQ(skill.source->entries, expected);
    // A continuation comment joins the value and is then dropped as its trailing comment.
    EXPECT_EQ(skill.description, "d");
    // The first line of an entry is never part of its blank tail, so a single blank line gives an
    // empty result below.
    EXPECT_EQ(SkillFile::blankTail({"name: a", "", " "}), (std::vector<std::string>{"", " "}));
    EXPECT_EQ(SkillFile::blankTail({" "}), std::vector<std::string>{});

    // The first of two name entries counts.
    EXPECT_EQ(parsed(withFrontmatter("name: first\nname: second\ndescription: d\n")).name, "first");

    struct KeyCase {
        const char* line;
        std::optional<std::string> key;
    };
    // A key must start in column one and its colon must be followed by a space, a tab or the end
    // of the line. Spaces before the colon are allowed and case is kept. A hyphen may stand inside
    // a key, as in "a.b-c_d", but not at its start.
    const KeyCase keys[] = {{"name: x", "name"},        {"name:", "name"},          {"name : x", "name"},
                            {"Name: x", "Name"},        {"a.b-c_d:\tx", "a.b-c_d"}, {"name:x", std::nullopt},
                            {" name: x", std::nullopt}, {"-name: x", std::nullopt}, {"na me: x", std::nullopt}};
    for (const KeyCase& c : keys) EXPECT_EQ(SkillFile::topLevelKey(c.line), c.key) << c.line;
}

TEST(SkillFileReaderTest, ReadsTheOutputWord) {
    struct Case {
        const char* name;
        std::string frontmatter;
        SkillOutput output;
        std::optional<std::string> word;
    };
    const std::string head = "name: a\ndescription: d\n";
    // The output falls back to doc whenever the word is not recognised, and the word tells the
    // cases apart: "Email" is kept as written, a key without a value gives an empty string, and an
    // absent or undecodable item gives nullopt. The item is found at any depth of indented lines
    // under metadata, but not inside a flow map.
    const Case cases[] = {
        {"plain", head + "metadata:\n  ostrel-output: email\n", SkillOutput::email, "email"},
        {"double-quoted", head + "metadata:\n  ostrel-output: \"post\"\n", SkillOutput::post, "post"},
        {"nested deeper", head + "metadata:\n  other:\n    ostrel-output: invite\n", SkillOutput::invite, "invite"},
        {"first of two", head + "metadata:\n  ostrel-output: prompt\n  ostrel-output: email\n", SkillOutput::prompt,
         "prompt"},
        {"capital letter", head + "metadata:\n  ostrel-output: Email\n", SkillOutput::doc, "Email"},
        {"no value", head + "metadata:\n  ostrel-output:\n", SkillOutput::doc, ""},
        {"undecodable value", head + "metadata:\n  ostrel-output: 'x\n", SkillOutput::doc, std::nullopt},
        {"no space after the colon", head + "metadata:\n  ostrel-output:email\n", SkillOutput::doc, std::nullopt},
        {"flow map", head + "metadata: {ostrel-output: email}\n", SkillOutput::doc, std::nullopt},
        {"no metadata", head, SkillOutput::doc, std::nullopt},
        {"item outside metadata", head + "other:\n  ostrel-output: email\n", SkillOutput::doc, std::nullopt},
    };
    for (const Case& c : cases) {
        const Skill skill = parsed(withFrontmatter(c.frontmatter));
        EXPECT_EQ(skill.output, c.output) << c.name;
        ASSERT_TRUE(skill.source);
        // The word that was read is kept beside the output, because doc alone would not show
        // whether the file named something else.
        EXPECT_EQ(skill.source->read.output, c.word) << c.name;
    }
}

TEST(SkillFileReaderTest, SplitsTheBodyIntoLeadPromptAndTail) {
    struct Case {
        const char* name;
        std::string body; // everything after "---" of the closing fence
        bool closeEol;
        std::string lead, prompt, tail;
    };
    // The line ending of the fence, then lead, prompt and tail, put together give back the body
    // exactly. For "\n\n\n  text\n\n" the first newline belongs to the fence, the next two are the
    // lead, the prompt keeps its indent and the last two are the tail. In a body of blank lines,
    // finished lines go to the lead and an unfinished last one to the tail.
    const Case cases[] = {
        {"indented prompt between blank lines", "\n\n\n  text\n\n", true, "\n\n", "  text", "\n\n"},
        {"ends at the fence", "", false, "", "", ""},
        {"only empty lines", "\n\n\n", true, "\n\n", "", ""},
        {"last line of spaces", "\n\n   ", true, "\n", "", "   "},
        {"blank lines of spaces and tabs", "\n \t\nA\n  B \n", true, " \t\n", "A\n  B", " \n"},
        {"no-break space is not a blank line", "\n\xC2\xA0\nA", true, "", "\xC2\xA0\nA", ""},
    };
    for (const Case& c : cases) {
        const Skill skill = parsed("---\nname: a\ndescription: d\n---" + c.body);
        ASSERT_TRUE(skill.source) << c.name;
        EXPECT_EQ(skill.source->closeEol, c.closeEol) << c.name;
        EXPECT_EQ(skill.source->lead, c.lead) << c.name;
        EXPECT_EQ(skill.prompt, c.prompt) << c.name;
        EXPECT_EQ(skill.source->tail, c.tail) << c.name;
        // Right after reading, the prompt noted in the source record equals the Skill's own
        // prompt.
        EXPECT_EQ(skill.source->read.prompt, c.prompt) << c.name;
    }
}

TEST(SkillFileReaderTest, CarriesCallerValuesAndRunnable) {
    struct Case {
        std::vector<std::string> files;
        bool runnable;
    };
    // A Skill stops being runnable when a path begins with exactly "scripts/". The test is on the
    // raw text: case matters, "./" is not resolved, a folder deeper down does not count, and
    // neither does a file called "scripts".
    const Case cases[] = {
        {{"scripts/run.sh", "notes.md"}, false},
        {{"Scripts/run.sh", "notes.md"}, true},
        {{"./scripts/run.sh"}, true},
        {{"tools/scripts/run.sh"}, true},
        {{"scripts"}, true},
        {{}, true},
    };
    for (const Case& c : cases) {
        const Skill skill = parsed(withFrontmatter("name: a\ndescription: d\n"), c.files);
        EXPECT_EQ(skill.runnable, c.runnable) << (c.files.empty() ? "(none)" : c.files[0]);
        EXPECT_EQ(skill.files, c.files);
    }
    // Uses an origin and a time other than those of the parse helper, to show that both come from
    // the caller.
    const auto builtin =
        SkillFile::parse(withFrontmatter("name: a\ndescription: d\n"), SkillOrigin::builtin, platform::Instant{42}, {});
    ASSERT_TRUE(std::holds_alternative<Skill>(builtin));
    EXPECT_EQ(std::get<Skill>(builtin).origin, SkillOrigin::builtin);
    EXPECT_EQ(std::get<Skill>(builtin).editedAt, platform::Instant{42});
}

TEST(SkillFileRulesTest, NameProblems) {
    struct Case {
        std::string name;
        std::optional<std::string> problem;
    };
    // Order matters here as well: length is checked before characters, so 65 capitals report the
    // length, and spaces come before capitals, so "Ab c" reports the space. A no-break space
    // counts as a space.
    const Case cases[] = {
        {"weekly-update", std::nullopt},
        {"a1-b2-c3", std::nullopt},
        {"", "The name is empty"},
        {std::string(65, 'A'), "The name is longer than 64 characters"},
        {"a b", "The name has spaces"},
        {"a\xC2\xA0"
         "b",
         "The name has spaces"},
        {"Ab c", "The name has spaces"},
        {"Abc", "The name has capital letters"},
        {"a_b", "The name can only have letters, numbers and hyphens"},
        {"caf\xC3\xA9", "The name can only have letters, numbers and hyphens"},
        {"-ab", "The name starts or ends with a hyphen"},
        {"a--b", "The name has two hyphens in a row"},
    };
    for (const Case& c : cases) EXPECT_EQ(SkillFile::nameProblem(c.name), c.problem) << c.name;
    EXPECT_EQ(SkillFile::descriptionProblem(" \t"), "The description is empty");
    EXPECT_EQ(SkillFile::descriptionProblem(" x "), std::nullopt);
}

TEST(SkillFileRulesTest, DisplayNames) {
    struct Case {
        const char* name;
        const char* display;
    };
    // Hyphens become spaces except within certain phrases such as "1-on-1", "follow-up",
    // "check-in" and "kick-off". Those match whole words, so "check-inbox" is split, and each
    // occurrence in a name is kept. Upper-casing the first letter can lengthen the text: U+00DF
    // becomes "SS".
    const Case cases[] = {
        {"prep-for-a-1-on-1", "Prep for a 1-on-1"},
        {"follow-up-email", "Follow-up email"},
        {"weekly-update", "Weekly update"},
        {"check-inbox", "Check inbox"},
        {"daily-check-in-and-follow-up", "Daily check-in and follow-up"},
        {"kick-off-kick-off", "Kick-off kick-off"},
        {"\xC3\x9F-x", "SS x"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SkillFile::displayName(c.name), c.display) << c.name;
}

TEST(SkillFileRulesTest, NamesFromTitles) {
    struct Case {
        std::string title;
        std::string name;
    };
    // Accented letters lose their accents, and each run of other characters becomes one hyphen,
    // with none left at either end. A title with no usable letter or digit gives an empty name,
    // which nameProblem refuses, so callers must expect it. In the last case 63 letters plus "-y"
    // make 65 characters; cutting to 64 leaves a hyphen at the end, which is removed, so 63
    // remain.
    const Case cases[] = {
        {"Café Recap!", "cafe-recap"},
        {"  Weekly   Update ", "weekly-update"},
        {"!!!", ""},
        {"会议纪要", ""},
        {"Ünïcödé 2.0", "unicode-2-0"},
        {std::string(80, 'x'), std::string(64, 'x')},
        {std::string(63, 'x') + " y", std::string(63, 'x')},
    };
    for (const Case& c : cases) EXPECT_EQ(SkillFile::nameFromTitle(c.title), c.name) << c.title;
}

TEST(SkillFileRulesTest, UniqueNames) {
    // A free name is returned unchanged; a taken one gets the first free number, counting from 2.
    EXPECT_EQ(SkillFile::uniqueName("weekly-update", {"other"}), "weekly-update");
    EXPECT_EQ(SkillFile::uniqueName("weekly-update", {"weekly-update"}), "weekly-update-2");
    EXPECT_EQ(SkillFile::uniqueName("weekly-update", {"weekly-update", "weekly-update-2"}), "weekly-update-3");
    const std::string long64 = std::string(61, 'a') + "-bc";
    // The suffix must fit within 64 characters, so the base is cut to 62. That leaves 61 letters
    // and a hyphen, and dropping the hyphen avoids "--2", which would break the rule against two
    // hyphens in a row.
    EXPECT_EQ(SkillFile::uniqueName(long64, {long64}), std::string(61, 'a') + "-2");
    const std::string plain64(64, 'z');
    EXPECT_EQ(SkillFile::uniqueName(plain64, {plain64}), std::string(62, 'z') + "-2");
}

TEST(SkillFileRulesTest, CommandsAndFirstSentences) {
    EXPECT_EQ(SkillFile::command("weekly-update"), "/weekly-update");
    struct Case {
        const char* text;
        const char* sentence;
    };
    // A sentence ends at a full stop, exclamation mark or question mark that is followed by white
    // space or the end of the text, so the dot in "2.0" does not end it. Without such a mark the
    // whole text is returned.
    const Case cases[] = {
        {"  Writes it. Then more.", "Writes it."},
        {"Version 2.0 ships! Soon", "Version 2.0 ships!"},
        {"Why?\nBecause", "Why?"},
        {"No end here", "No end here"},
        {"Ends.", "Ends."},
    };
    for (const Case& c : cases) EXPECT_EQ(SkillFile::whatItDoes(c.text), c.sentence) << c.text;
}

TEST(SkillTextTest, Helpers) {
    // Neighbouring separators and one at the end give empty parts: the last four hyphens are two
    // separators, hence two empty strings.
    EXPECT_EQ(SkillText::split("a--b----", "--"), (std::vector<std::string>{"a", "b", "", ""}));
    // An empty separator matches nowhere, so the text comes back as a single part.
    EXPECT_EQ(SkillText::split("abc", ""), std::vector<std::string>{"abc"});
    EXPECT_TRUE(SkillText::contains("abc", ""));
    EXPECT_FALSE(SkillText::contains("a\nb", "\r\n"));
    // White space here includes the byte order mark and the ideographic space but not U+0085 or
    // U+200B.
    EXPECT_TRUE(SkillText::isSpace(0xFEFF));
    EXPECT_TRUE(SkillText::isSpace(0x3000));
    EXPECT_FALSE(SkillText::isSpace(0x85));
    EXPECT_FALSE(SkillText::isSpace(0x200B));
    // Trimming from the end removes U+3000 and the space, then stops at U+0085, which is not white
    // space by this definition.
    EXPECT_EQ(SkillText::trim("\xEF\xBB\xBF a\xC2\x85 \xE3\x80\x80"), "a\xC2\x85");
    EXPECT_EQ(SkillText::trimEnd("  a \t"), "  a");
    // The emoji takes two units, so a limit of 3 would cut it in half; the prefix stops after "ab"
    // instead. With a limit of 4, below, it fits whole.
    EXPECT_EQ(SkillText::utf16Prefix("ab\xF0\x9F\x98\x80"
                                     "c",
                                     3),
              "ab");
    EXPECT_EQ(SkillText::utf16Prefix("ab\xF0\x9F\x98\x80"
                                     "c",
                                     4),
              "ab\xF0\x9F\x98\x80");
    // Letters outside ASCII keep their case, so the accented capital is left as it is.
    EXPECT_EQ(SkillText::asciiLowercased("AbÉ"), "abÉ");
}

} // namespace
} // namespace ostrel
