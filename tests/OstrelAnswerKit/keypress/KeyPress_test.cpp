// Key-press planning and what follows it: plans for every kind of field,
// fitting, choices, the selection rule (clamping and surrogate pairs),
// landing, replaced ranges, undo, marks, source lines and short dates.
#include "OstrelAnswerKit/KeyPress.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "OstrelPlatform/Json.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {
namespace {

using Candidate = KeyPress::MeetingCandidate;
using Kind = KeyPress::Kind;
using Plan = KeyPress::Plan;
using Press = KeyPress::Press;
using Snapshot = KeyPress::FieldSnapshot;

// The three candidates share no term, so a test can aim a word at exactly one of them.
// "kestrelworks" is there to be met by the shorter word "kestrel", and "q3" is a term too short to
// fit.
const Candidate pricing{"/n/pricing.md", "Pricing review", "2025-03-04", {"pricing", "review", "kestrelworks"}};
const Candidate hiring{"/n/hiring.md", "Hiring sync", "2025-03-03", {"hiring", "sync", "orvane"}};
const Candidate roadmap{"/n/roadmap.md", "Roadmap", "2025-03-01", {"roadmap", "q3"}};

// The order given here matters: ambiguous plans list their choices in it, and long text that fits
// nothing falls to the first candidate.
KeyPress::World world(std::vector<Candidate> candidates) { return KeyPress::World{std::move(candidates)}; }

// Start equals end, so nothing is selected. The offset counts UTF-16 units, not bytes: one emoji
// moves it by 2, though it takes 4 bytes in UTF-8.
Press atEnd(const std::string& text) {
    int64_t length = static_cast<int64_t>(platform::text::utf16Length(text));
    return Press{text, length, length};
}

// Fields not set here keep their defaults, so an expected plan also says that no choices, skill or
// guess text came with the match.
Plan matched(Kind kind, const Candidate& candidate) {
    Plan plan{kind};
    plan.matched = candidate;
    return plan;
}

// The asked kind is the one the plan would have had with a single fitting meeting; resolveAsked
// turns the plan back into it once a choice is made.
Plan ambiguous(std::vector<Candidate> choices, Kind asked) {
    Plan plan{Kind::ambiguous};
    plan.choices = std::move(choices);
    plan.asked = asked;
    return plan;
}

// The text looked at is the trimmed selection if there is one, otherwise the field's text, or
// "this window" when the field is blank.
Plan guess(const std::string& lookedAt) {
    Plan plan{Kind::guess};
    plan.lookedAt = lookedAt;
    return plan;
}

// Lays a skill's name and request over a plan built by another helper, so matched, ambiguous and
// bare skill plans share one form. A skill typed without a request has "" here, not a missing
// value.
Plan skill(Plan plan, const std::string& name, const std::string& request) {
    plan.skill = name;
    plan.request = request;
    return plan;
}

TEST(KeyPressTest, Plans) {
    // 140 UTF-16 units: 69 emoji of two units each and two letters; one more letter is 141.
    std::string emoji;
    for (int i = 0; i < 69; ++i) emoji += "\U0001F600";
    const std::string at140 = emoji + "ok";
    const std::string at141 = emoji + "okk";
    // These two checks guard the boundary cases below. The text is 69 * 2 + 2 = 140 units but 71
    // graphemes, so a limit counted in graphemes would let the 141-unit text through as a guess,
    // and one counted in bytes would refuse the 140-unit text.
    ASSERT_EQ(platform::text::utf16Length(at140), 140u);
    ASSERT_LT(platform::text::graphemeCount(at140), 140u);

    struct Case {
        const char* name;
        std::vector<Candidate> candidates;
        Press press;
        Plan plan;
    };
    // What happens when nothing fits depends on the kind: an instruction becomes a guess, a
    // selection asks among all candidates, a skill goes on without a meeting, and text over 140
    // units takes the first candidate. A selection of 5 to 2 counts as none, and one of blanks
    // only gives way to the whole field. In "x pricing", 2 to 99 is cut to 2 to 9, which leaves
    // "pricing".
    const Case cases[] = {
        {"skill, one candidate", {pricing}, atEnd("/recap"), skill(matched(Kind::skill, pricing), "recap", "")},
        {"skill, three candidates",
         {pricing, hiring, roadmap},
         atEnd("/recap"),
         skill(ambiguous({pricing, hiring, roadmap}, Kind::skill), "recap", "")},
        {"skill, no candidates", {}, atEnd("/recap"), skill(Plan{Kind::skill}, "recap", "")},
        {"skill request fits",
         {hiring, pricing},
         atEnd("  /Recap   pricing with kestrel  "),
         skill(matched(Kind::skill, pricing), "recap", "pricing with kestrel")},
        {"skill request fits two",
         {hiring, pricing},
         atEnd("/prep hiring pricing"),
         skill(ambiguous({hiring, pricing}, Kind::skill), "prep", "hiring pricing")},
        {"skill request fits none", {hiring, pricing}, atEnd("/prep lunch"), skill(Plan{Kind::skill}, "prep", "lunch")},
        {"underscore is field text", {}, atEnd("/re_cap"), guess("/re_cap")},
        {"instruction", {pricing, hiring}, atEnd("about the pricing"), matched(Kind::instruction, pricing)},
        {"instruction fits none", {pricing, hiring}, atEnd("hello there"), guess("hello there")},
        {"instruction fits two",
         {pricing, hiring},
         atEnd("pricing and hiring"),
         ambiguous({pricing, hiring}, Kind::instruction)},
        {"short words never fit", {roadmap}, atEnd("Q3 HR"), guess("Q3 HR")},
        {"140 units", {}, atEnd(at140), guess(at140)},
        {"141 units", {}, atEnd(at141), Plan{Kind::unchanged}},
        {"141 units, first candidate", {hiring, pricing}, atEnd(at141), matched(Kind::unchanged, hiring)},
        {"long text fits one", {hiring, pricing}, atEnd(at141 + " pricing"), matched(Kind::unchanged, pricing)},
        {"long text fits two",
         {hiring, pricing},
         atEnd(at141 + " pricing hiring"),
         ambiguous({hiring, pricing}, Kind::unchanged)},
        {"selection fits", {hiring, pricing}, Press{"ask Orvane now", 4, 10}, matched(Kind::selection, hiring)},
        {"selection fits none",
         {hiring, pricing},
         Press{"say hello now", 4, 9},
         ambiguous({hiring, pricing}, Kind::selection)},
        {"selection, no candidates", {}, Press{"say  hello  now", 3, 12}, guess("hello")},
        {"selection past the end", {pricing}, Press{"x pricing", 2, 99}, matched(Kind::selection, pricing)},
        {"start after end", {pricing, hiring}, Press{"pricing", 5, 2}, matched(Kind::instruction, pricing)},
        {"blank selection", {pricing}, Press{"a   b", 1, 3}, guess("a   b")},
        {"blank field, empty world", {}, atEnd("  \n "), guess("this window")},
        {"blank field, one", {pricing}, atEnd(""), matched(Kind::empty, pricing)},
        {"blank field, two", {pricing, hiring}, atEnd(""), ambiguous({pricing, hiring}, Kind::empty)},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the case's name
    // tells which row failed.
    for (const Case& c : cases) EXPECT_EQ(KeyPress::plan(world(c.candidates), c.press), c.plan) << c.name;
}

TEST(KeyPressTest, FittingAndWords) {
    // The no-break space and the line separator part words just as a plain blank does, and runs of
    // blanks or blanks at the ends give no empty words.
    EXPECT_EQ(KeyPress::words("  Hello\u00a0WORLD\n\u2028x "), (std::vector<std::string>{"hello", "world", "x"}));
    // A word fits as the beginning of a term ("kestrel" in "kestrelworks"), and in the next check
    // a term fits as the beginning of a word ("orvane" in "orvanes").
    EXPECT_EQ(KeyPress::fitting({pricing, hiring}, {"kestrel"}), std::vector<Candidate>{pricing});
    EXPECT_EQ(KeyPress::fitting({pricing, hiring}, {"orvanes"}), std::vector<Candidate>{hiring});
    // "q3" equals a term exactly and still does not fit, because its length is tested too. An
    // empty word list fits nothing rather than everything.
    EXPECT_TRUE(KeyPress::fitting({roadmap}, {"q3"}).empty());
    EXPECT_TRUE(KeyPress::fitting({roadmap}, {}).empty());
    // Case-sensitive: terms are lower-case, and so are planned words.
    EXPECT_TRUE(KeyPress::fitting({pricing}, {"PRICING"}).empty());
}

TEST(KeyPressTest, ChoicesAndPulls) {
    Plan asked = ambiguous({pricing, hiring}, Kind::instruction);
    // The result equals a plain matched plan, so the choices and the asked kind must be gone from
    // it, not just the kind changed.
    EXPECT_EQ(KeyPress::resolveAsked(asked, hiring), matched(Kind::instruction, hiring));
    EXPECT_EQ(KeyPress::resolveAsked(ambiguous({pricing}, Kind::skill), pricing), matched(Kind::skill, pricing));
    // With no asked kind recorded, the choice is resolved as if the field had been blank.
    Plan noAsk{Kind::ambiguous};
    EXPECT_EQ(KeyPress::resolveAsked(noAsk, pricing), matched(Kind::empty, pricing));
    // The skill's name and request have to survive the question, or the chosen meeting would be
    // used without what the user typed.
    Plan skilled = skill(ambiguous({pricing, hiring}, Kind::skill), "recap", "x");
    EXPECT_EQ(KeyPress::resolveAsked(skilled, pricing), skill(matched(Kind::skill, pricing), "recap", "x"));
    // A plan that asked nothing comes back untouched, even when another candidate is offered.
    Plan plain = matched(Kind::selection, pricing);
    EXPECT_EQ(KeyPress::resolveAsked(plain, hiring), plain);

    // A pulled meeting is taken whether or not the text fits it; the field decides just the kind.
    // "/recap" counts as an instruction here, not as a skill, and 141 units are again one too
    // many.
    EXPECT_EQ(KeyPress::pulled(Press{"a b", 0, 1}, hiring), matched(Kind::selection, hiring));
    EXPECT_EQ(KeyPress::pulled(atEnd("/recap"), hiring), matched(Kind::instruction, hiring));
    EXPECT_EQ(KeyPress::pulled(atEnd(std::string(141, 'x')), hiring), matched(Kind::unchanged, hiring));
    EXPECT_EQ(KeyPress::pulled(atEnd(" "), hiring), matched(Kind::empty, hiring));
}

TEST(KeyPressTest, SkillTextAndSlashQuery) {
    // The name keeps its case here, while a plan holds it in lower case. Blanks around the whole
    // and between name and request go, but a line break inside the request stays.
    EXPECT_EQ(KeyPress::skillText(" /ReCap  the week \n"), (KeyPress::SkillText{"ReCap", "the week"}));
    // A missing request is nullopt at this level; the plan made from the same text holds "".
    EXPECT_EQ(KeyPress::skillText("/recap"), (KeyPress::SkillText{"recap", std::nullopt}));
    EXPECT_EQ(KeyPress::skillText("/re cap\nmore"), (KeyPress::SkillText{"re", "cap\nmore"}));
    EXPECT_EQ(KeyPress::skillText("/re_cap"), std::nullopt);
    EXPECT_EQ(KeyPress::skillText("recap"), std::nullopt);

    // A lone slash is a query with nothing typed yet, which differs from nullopt, no query at all.
    // Unlike skillText, a leading blank rules the query out, and so does a blank followed by more
    // text, while a closing line break is dropped.
    EXPECT_EQ(KeyPress::slashQuery("/"), "");
    EXPECT_EQ(KeyPress::slashQuery("/Re-2"), "Re-2");
    EXPECT_EQ(KeyPress::slashQuery(" /re"), std::nullopt);
    EXPECT_EQ(KeyPress::slashQuery("/re\n"), "re");
    EXPECT_EQ(KeyPress::slashQuery("/re x"), std::nullopt);
}

TEST(KeyPressTest, SelectionRule) {
    // "a😀b": the emoji takes UTF-16 units 1 and 2.
    const std::string text = "a\U0001F600b";
    struct Case {
        int64_t start, end;
        const char* slice;
        KeyPress::Range range;
    };
    // The text is 4 units long. An offset of 2 falls inside the emoji and moves back to 1, so 2 to
    // 3 takes the whole emoji and 1 to 2 becomes empty. Offsets outside the text are clamped to 0
    // or 4, and an end before the start is raised to it, so 3 to 1 gives 3 to 3.
    const Case cases[] = {
        {2, 3, "\U0001F600", {1, 3}}, {1, 2, "", {1, 1}}, {0, 4, "a\U0001F600b", {0, 4}}, {3, 99, "b", {3, 4}},
        {-5, 1, "a", {0, 1}},         {3, 1, "", {3, 3}}, {99, 99, "", {4, 4}},
    };
    Plan selection = matched(Kind::selection, pricing);
    for (const Case& c : cases) {
        EXPECT_EQ(KeyPress::slice(text, c.start, c.end), c.slice) << c.start << "-" << c.end;
        // slice, replacedRange and landing must round the same offsets alike; otherwise the text
        // read, the range reported and the text replaced would differ.
        Snapshot before{text, c.start, c.end};
        EXPECT_EQ(KeyPress::replacedRange(selection, before), c.range) << c.start << "-" << c.end;
        std::optional<KeyPress::Landing> landed = KeyPress::landing(selection, before, KeyPress::Drafts::single("Z"));
        ASSERT_TRUE(landed.has_value());
        // Cutting between the two halves of the surrogate pair would leave bytes that are not
        // valid UTF-8.
        EXPECT_TRUE(platform::text::isValidUTF8(landed->text));
        EXPECT_EQ(landed->selStart, c.range.first);
        // "Z" is one unit long, so the new selection covers exactly the inserted text, even where
        // the replaced range was empty.
        EXPECT_EQ(landed->selEnd, c.range.first + 1);
    }
    EXPECT_EQ(KeyPress::landing(selection, Snapshot{text, 2, 3}, KeyPress::Drafts::single("Z"))->text, "aZb");
    EXPECT_EQ(KeyPress::landing(selection, Snapshot{text, 1, 2}, KeyPress::Drafts::single("Z"))->text, "aZ\U0001F600b");
}

TEST(KeyPressTest, LandingReplacedRangeAndUndo) {
    // Each draft has its own text, so a landing shows which one was used: the first for an
    // instruction, the second for a selection, the third for a skill.
    KeyPress::Drafts drafts{"the draft", "Brenk", "skill text", std::nullopt};
    Snapshot tova{"Meet Tova tomorrow", 5, 9};
    Plan selection = matched(Kind::selection, pricing);
    // Four units give way to five, so the selection ends at 10. The landing's offsets belong to
    // the new text, those of replacedRange to the old one.
    EXPECT_EQ(KeyPress::landing(selection, tova, drafts), (KeyPress::Landing{"Meet Brenk tomorrow", 5, 10}));
    EXPECT_EQ(KeyPress::replacedRange(selection, tova), (KeyPress::Range{5, 9}));

    Snapshot caret{"old text", 3, 3};
    Plan instruction = matched(Kind::instruction, pricing);
    // An instruction replaces the whole field wherever the caret stood: units 0 to 8 go, and the
    // caret lands after the 9 units of the draft.
    EXPECT_EQ(KeyPress::landing(instruction, caret, drafts), (KeyPress::Landing{"the draft", 9, 9}));
    EXPECT_EQ(KeyPress::replacedRange(instruction, caret), (KeyPress::Range{0, 8}));
    EXPECT_EQ(KeyPress::landing(Plan{Kind::skill}, caret, drafts), (KeyPress::Landing{"skill text", 10, 10}));

    Plan guessed = guess("this window");
    EXPECT_EQ(KeyPress::landing(guessed, caret, drafts), std::nullopt); // no guess drafted
    // The letter and the emoji make 1 + 2 = 3 units, which is where the caret lands.
    drafts.guess = "g\U0001F600";
    EXPECT_EQ(KeyPress::landing(guessed, caret, drafts), (KeyPress::Landing{"g\U0001F600", 3, 3}));
    EXPECT_EQ(KeyPress::replacedRange(guessed, caret), (KeyPress::Range{0, 8}));
    Snapshot selected{"old text", 0, 3};
    // A guess does not land over a selection, even with a guess drafted. Undo still gives back the
    // snapshot, since it goes by the plan's kind and not by whether anything landed.
    EXPECT_EQ(KeyPress::landing(guessed, selected, drafts), std::nullopt);
    EXPECT_EQ(KeyPress::replacedRange(guessed, selected), std::nullopt);
    EXPECT_EQ(KeyPress::undo(guessed, selected), selected);

    // These two kinds write nothing into the field, so there is no range to report and nothing to
    // undo.
    for (Kind kind : {Kind::ambiguous, Kind::unchanged}) {
        EXPECT_EQ(KeyPress::landing(Plan{kind}, caret, drafts), std::nullopt);
        EXPECT_EQ(KeyPress::replacedRange(Plan{kind}, caret), std::nullopt);
        EXPECT_EQ(KeyPress::undo(Plan{kind}, caret), std::nullopt);
    }
    EXPECT_EQ(KeyPress::undo(instruction, caret), caret);
}

TEST(KeyPressTest, MarksAndSources) {
    using Phase = KeyPress::MarkPhase;
    EXPECT_EQ(KeyPress::markPhases(Plan{Kind::unchanged}), std::vector<Phase>{Phase::looking});
    EXPECT_EQ(KeyPress::markPhases(guess("x")),
              (std::vector<Phase>{Phase::looking, Phase::guess, Phase::almost, Phase::writing}));
    // The phases end at the question, as writing has to wait for the answer.
    EXPECT_EQ(KeyPress::markPhases(Plan{Kind::ambiguous}), (std::vector<Phase>{Phase::looking, Phase::asked}));
    EXPECT_EQ(KeyPress::markPhases(matched(Kind::skill, pricing)),
              (std::vector<Phase>{Phase::looking, Phase::reading, Phase::almost, Phase::writing}));
    // The reading phase needs a matched meeting; a skill without one goes straight from looking to
    // almost.
    EXPECT_EQ(KeyPress::markPhases(Plan{Kind::skill}),
              (std::vector<Phase>{Phase::looking, Phase::almost, Phase::writing}));
    std::vector<std::string> labels;
    for (Phase phase : allMarkPhases()) labels.emplace_back(KeyPress::markLabel(phase));
    // The labels are compared in the order of allMarkPhases, so reordering the phases fails this
    // check as well as renaming one.
    EXPECT_EQ(labels, (std::vector<std::string>{"looking", "reading the meeting", "going from this window",
                                                "almost there", "writing", "which meeting?"}));

    Candidate quarterly{"/q.md", "Quarterly review: pricing", "2025-03-04", {}};
    Candidate plainTitle{"/p.md", "Pricing", "2025-03-04", {}};
    // The title already contains the second argument, so it is not put in front again; "Pricing"
    // below does not, and gets it with a middle dot between.
    EXPECT_EQ(KeyPress::source(matched(Kind::instruction, quarterly), "Quarterly review"),
              KeyPress::SourceLine::meeting("/q.md", "Quarterly review: pricing, Mar 4"));
    EXPECT_EQ(KeyPress::source(matched(Kind::instruction, plainTitle), "Quarterly review"),
              KeyPress::SourceLine::meeting("/p.md", "Quarterly review \u00b7 Pricing, Mar 4"));
    EXPECT_EQ(KeyPress::source(matched(Kind::empty, plainTitle), std::nullopt)->label(), "Pricing, Mar 4");
    EXPECT_EQ(KeyPress::source(guess("x"), "T"), KeyPress::SourceLine::guess("Here's my best guess"));
    // A matched meeting alone is not enough for a source line: an unchanged field took nothing
    // from it.
    EXPECT_EQ(KeyPress::source(matched(Kind::unchanged, plainTitle), std::nullopt), std::nullopt);
    EXPECT_EQ(KeyPress::source(ambiguous({plainTitle}, Kind::empty), std::nullopt), std::nullopt);
    EXPECT_EQ(KeyPress::source(Plan{Kind::skill}, std::nullopt), std::nullopt);

    // Month and day must be numbers and the month within 1 to 12, or the input comes back as it
    // was. The year is not checked, leading zeros are dropped ("031" gives 31), and anything after
    // a third part is ignored.
    const std::pair<const char*, const char*> dates[] = {
        {"2025-03-04", "Mar 4"},      {"2025-03-4", "Mar 4"},        {"x-12-031", "Dec 31"},
        {"2025-13-04", "2025-13-04"}, {"2025-03", "2025-03"},        {"March 4", "March 4"},
        {"2025-00-04", "2025-00-04"}, {"2025-03-04-extra", "Mar 4"}, {"2025-03-x", "2025-03-x"},
    };
    for (const auto& [day, shortForm] : dates) EXPECT_EQ(KeyPress::formatDate(day), shortForm) << day;
}

TEST(KeyPressTest, DoubleTap) {
    // In doubles, 10.3 - 10.0 comes out slightly above 0.3, so an exact comparison would refuse
    // this tap. The next two checks bound the tolerance: 0.300000001 passes, 0.31 does not.
    EXPECT_TRUE(KeyPress::isDoubleTap(true, false, 10.0, 10.3));
    EXPECT_TRUE(KeyPress::isDoubleTap(true, false, 0.0, 0.300000001));
    EXPECT_FALSE(KeyPress::isDoubleTap(true, false, 0.0, 0.31));
    EXPECT_TRUE(KeyPress::isDoubleTap(true, false, 5.0, 4.0)); // a negative difference counts
    EXPECT_FALSE(KeyPress::isDoubleTap(true, true, 0.0, 0.1));
    EXPECT_FALSE(KeyPress::isDoubleTap(false, false, 0.0, 0.1));
    // Without an earlier time there is nothing to measure from, so a first tap does not count as
    // double.
    EXPECT_FALSE(KeyPress::isDoubleTap(true, false, std::nullopt, 0.1));
}

TEST(KeyPressTest, JsonForms) {
    platform::Json json = toJson(pricing);
    // The keys are written in alphabetical order, not in the order of the struct's fields.
    EXPECT_EQ(
        json.dump(),
        R"({"date":"2025-03-04","id":"/n/pricing.md","terms":["pricing","review","kestrelworks"],"title":"Pricing review"})");
    EXPECT_EQ(meetingCandidateFromJson(json), pricing);
    platform::Json missing = json;
    // A missing list is an error, not an empty one.
    missing.erase("terms");
    EXPECT_THROW(meetingCandidateFromJson(missing), platform::JsonDecodingError);
    // The set relies on the hash and equality agreeing: the second pricing is found equal to the
    // first, which leaves two entries.
    std::unordered_set<Candidate> set{pricing, hiring, pricing};
    EXPECT_EQ(set.size(), 2u);

    Snapshot snapshot{"x", 0, 1};
    EXPECT_EQ(toJson(snapshot).dump(), R"({"selEnd":1,"selStart":0,"text":"x"})");
    EXPECT_EQ(fieldSnapshotFromJson(toJson(snapshot)), snapshot);
    EXPECT_THROW(fieldSnapshotFromJson(platform::Json::parse(R"({"text":"x","selStart":0})")),
                 platform::JsonDecodingError);
    // A fractional offset is refused rather than rounded.
    EXPECT_THROW(fieldSnapshotFromJson(platform::Json::parse(R"({"text":"x","selStart":0,"selEnd":1.5})")),
                 platform::JsonDecodingError);

    // Going through the full list of kinds means that a kind added to it is checked for a round
    // trip too.
    for (Kind kind : allKeyPressKinds()) EXPECT_EQ(keyPressKindFromJson(toJson(kind)), kind);
    EXPECT_EQ(toJson(Kind::unchanged).dump(), "\"unchanged\"");
    // The names are case-sensitive, so "Empty" does not stand for the empty kind.
    EXPECT_THROW(keyPressKindFromJson(platform::Json("Empty")), platform::JsonDecodingError);
    for (auto phase : allMarkPhases()) EXPECT_EQ(markPhaseFromJson(toJson(phase)), phase);
}

} // namespace
} // namespace ostrel
