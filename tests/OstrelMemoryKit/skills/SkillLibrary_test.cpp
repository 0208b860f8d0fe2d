// Tests of the skills library and the built-in skills: ordering, lookups,
// asks, and the changes that return new libraries.
#include "OstrelMemoryKit/Skills/SkillLibrary.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "OstrelMemoryKit/Skills/SkillFile.h"

namespace ostrel {
namespace {

// Holds the built-in skills and SkillLibrary to fixed results. A library here is a value of two
// parts, a map of which built-ins are added and a list of the user's own skills. Removing, adding,
// creating, editing and deleting each hand back a new library, so the tests compare the result
// with the one they started from. The order below is the order the built-ins ship in, and the
// lists that mix in the user's skills are built around it.
const std::vector<std::string> builtinOrder{"slack-recap",  "follow-up-email", "next-meeting",
                                            "write-prompt", "weekly-update",   "prep-for-a-1-on-1"};

// Reduces skills to their names with order and duplicates kept, so a failed comparison prints a
// short list instead of whole skills.
std::vector<std::string> namesOf(const std::vector<Skill>& skills) {
    std::vector<std::string> names;
    for (const Skill& skill : skills) names.push_back(skill.name);
    return names;
}

// A user's skill in which only the name and the edit time vary, so ordering tests turn on the time
// alone. The name is stored unchecked, which a later test uses to add one that is not a valid
// skill name.
Skill own(const std::string& name, double editedAt) {
    Skill skill;
    skill.name = name;
    skill.description = "Mine.";
    skill.prompt = "Do mine.";
    skill.origin = SkillOrigin::yours;
    skill.editedAt = platform::Instant{editedAt};
    return skill;
}

TEST(BuiltinSkillsTest, SixTextsInTheFixedLayout) {
    EXPECT_EQ(BuiltinSkills::editedAt, platform::Instant{1787562000});
    // Asserted rather than expected, because the loop below indexes both lists up to 5.
    ASSERT_EQ(BuiltinSkills::files().size(), 6u);
    ASSERT_EQ(BuiltinSkills::all().size(), 6u);
    EXPECT_EQ(BuiltinSkills::names(), builtinOrder);
    // Runs parallel to builtinOrder: index 2 is next-meeting, whose output is an invite.
    const SkillOutput outputs[] = {SkillOutput::post,   SkillOutput::email, SkillOutput::invite,
                                   SkillOutput::prompt, SkillOutput::doc,   SkillOutput::doc};
    for (std::size_t i = 0; i < 6; ++i) {
        const Skill& skill = BuiltinSkills::all()[i];
        // Each entry pairs a skill's name with its file text, at the same index as the parsed
        // skill in all().
        const std::string& text = BuiltinSkills::files()[i].second;
        EXPECT_EQ(BuiltinSkills::files()[i].first, skill.name);
        EXPECT_EQ(skill.output, outputs[i]) << skill.name;
        EXPECT_EQ(skill.origin, SkillOrigin::builtin);
        EXPECT_EQ(skill.editedAt, BuiltinSkills::editedAt);
        EXPECT_TRUE(skill.runnable);
        EXPECT_EQ(BuiltinSkills::text(skill.name), text);
        // The texts are what the writer gives a new skill: plain descriptions, one paragraph.
        Skill fresh = skill;
        // Without a source the writer has to build the file from the fields alone; the next two
        // checks want the same text by that way and with the source left as it was.
        fresh.source.reset();
        EXPECT_EQ(SkillFile::serialize(fresh).value(), text) << skill.name;
        EXPECT_EQ(SkillFile::serialize(skill).value(), text) << skill.name;
        // A scalar that comes back unchanged needed no quoting, so the description can stand plain
        // in the front matter.
        EXPECT_EQ(SkillFile::yamlScalar(skill.description), skill.description) << skill.name;
        EXPECT_EQ(skill.prompt.find('\n'), std::string::npos) << skill.name;
    }
    EXPECT_NE(BuiltinSkills::files()[0].second.find("Five lines at most."), std::string::npos);
    // An unknown name gives no value, not an empty text.
    EXPECT_EQ(BuiltinSkills::text("nope"), std::nullopt);
}

TEST(SkillLibraryTest, OrdersYoursAndOffered) {
    // Nothing is recorded as added or removed here, yet all six are listed: a built-in with no
    // entry in the map counts as added.
    const SkillLibrary empty;
    EXPECT_EQ(namesOf(empty.yours()), builtinOrder);

    const double builtinTime = BuiltinSkills::editedAt.seconds;
    // One second after, equal to and one second before the built-ins' shared time, to show both
    // sides of the sort and the tie.
    const SkillLibrary library{
        {}, {own("newer", builtinTime + 1), own("same-time", builtinTime), own("older", builtinTime - 1)}};
    std::vector<std::string> expected{"newer"};
    // The tie goes to the built-ins: "newer" comes before all six, while "same-time" comes after
    // them although its time is equal.
    expected.insert(expected.end(), builtinOrder.begin(), builtinOrder.end());
    expected.push_back("same-time");
    expected.push_back("older");
    EXPECT_EQ(namesOf(library.yours()), expected);

    // The offered list does not mix by time: the built-ins lead even though "newer" was edited
    // after them.
    std::vector<std::string> offered = builtinOrder;
    offered.insert(offered.end(), {"newer", "same-time", "older"});
    EXPECT_EQ(namesOf(library.offered()), offered);
}

TEST(SkillLibraryTest, RemovingAndAddingBuiltIns) {
    const SkillLibrary removed = SkillLibrary{}.removingBuiltIn("weekly-update");
    EXPECT_FALSE(removed.isAdded("weekly-update"));
    EXPECT_TRUE(removed.isAdded("slack-recap"));
    const auto names = namesOf(removed.yours());
    EXPECT_EQ(std::count(names.begin(), names.end(), "weekly-update"), 0);
    // A removed skill answers neither its slash name nor its display name.
    EXPECT_EQ(removed.asked("/weekly-update"), std::nullopt);
    EXPECT_EQ(removed.asked("Weekly Update"), std::nullopt);
    // Lookup by name still finds it, since removal only hides a built-in from the list and from
    // asks.
    ASSERT_TRUE(removed.skill("weekly-update"));
    EXPECT_EQ(removed.skill("weekly-update")->origin, SkillOrigin::builtin);
    // The name stays in use, so a new skill cannot take it and clash when the built-in is added
    // back.
    const auto inUse = removed.namesInUse();
    EXPECT_NE(std::find(inUse.begin(), inUse.end(), "weekly-update"), inUse.end());

    const SkillLibrary back = removed.addingBuiltIn("weekly-update");
    EXPECT_TRUE(back.isAdded("weekly-update"));
    // Adding back leaves an explicit true in the map instead of erasing the entry; at() would
    // throw if the entry were gone.
    EXPECT_EQ(back.added.at("weekly-update"), true);
    EXPECT_EQ(namesOf(back.yours()), builtinOrder);
}

TEST(SkillLibraryTest, ReadsAsks) {
    const SkillLibrary library{{}, {own("team-sync", 0)}};
    // An empty skill means the typed text is no ask at all, and the request is then not compared.
    struct Case {
        const char* typed;
        std::optional<std::string> skill;
        std::string request;
    };
    // The slash form takes the name up to the first white space, the wide space U+3000 included,
    // ignores case and trims the rest into the request. So "/slack-recap!" looks for a skill named
    // "slack-recap!" and finds none, and "/ slack-recap" has an empty name. The display name must
    // be the whole text, which is why "weekly update please" fails.
    const Case cases[] = {
        {"/slack-recap  post it today ", "slack-recap", "post it today"},
        {"  /Slack-Recap", "slack-recap", ""},
        {"/slack-recap\u3000now", "slack-recap", "now"},
        {"/slack-recap!", std::nullopt, ""},
        {"/unknown thing", std::nullopt, ""},
        {"/", std::nullopt, ""},
        {"/ slack-recap", std::nullopt, ""},
        {"Weekly Update", "weekly-update", ""},
        {"prep for a 1-ON-1", "prep-for-a-1-on-1", ""},
        {"team sync", "team-sync", ""},
        {"weekly update please", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const auto ask = library.asked(c.typed);
        EXPECT_EQ(ask.has_value(), c.skill.has_value()) << c.typed;
        // Skips the rows that expect nothing, and keeps a mismatch already reported above from
        // dereferencing an empty optional.
        if (!ask || !c.skill) continue;
        EXPECT_EQ(ask->skill.name, *c.skill) << c.typed;
        EXPECT_EQ(ask->request, c.request) << c.typed;
    }
    // A slash name no skill has is not tried as a display name either.
    const SkillLibrary slashTitled{{}, {own("x", 0)}};
    EXPECT_EQ(slashTitled.asked("/y"), std::nullopt);

    // A blank request leaves no trailing space after the name.
    EXPECT_EQ(SkillLibrary::ask("next-meeting", "  "), "/next-meeting");
    EXPECT_EQ(SkillLibrary::ask("next-meeting", " on Friday "), "/next-meeting on Friday");
    // What ask() writes, asked() must read back to the same skill and the trimmed request.
    const auto back = library.asked(SkillLibrary::ask("team-sync", "  with notes\n"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->skill.name, "team-sync");
    EXPECT_EQ(back->request, "with notes");
}

TEST(SkillLibraryTest, Creating) {
    const platform::Instant at{1'800'000'000};
    // The removal puts an entry into the added map, so the check at the end can tell that creating
    // carries the map over.
    const SkillLibrary library = SkillLibrary{{}, {own("mine", 0)}}.removingBuiltIn("weekly-update");
    // The title becomes the name: the accent is folded, letters are lowered, the space turns into
    // a hyphen and the "!" is dropped. The prompt keeps its outer spaces.
    const auto created = library.creating({"Café Recap!", "Recaps.", "  Write it.  ", SkillOutput::post}, at);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->name, "cafe-recap");
    ASSERT_EQ(created->library.own.size(), 2u);
    // A new skill goes to the front, ahead of "mine".
    const Skill& skill = created->library.own.front();
    EXPECT_EQ(skill.name, "cafe-recap");
    EXPECT_EQ(skill.prompt, "  Write it.  ");
    EXPECT_EQ(skill.output, SkillOutput::post);
    EXPECT_EQ(skill.origin, SkillOrigin::yours);
    EXPECT_EQ(skill.editedAt, at);
    EXPECT_TRUE(skill.runnable);
    EXPECT_EQ(skill.source, std::nullopt);
    EXPECT_EQ(created->library.added, library.added);

    // Names of built-in skills stay taken even when removed; extra names are avoided too.
    const auto clash = library.creating({"Weekly Update", "", "p", SkillOutput::doc}, at, {"weekly-update-2"});
    ASSERT_TRUE(clash);
    // The built-in holds "weekly-update" and the extra list holds "weekly-update-2", so the first
    // free number is 3.
    EXPECT_EQ(clash->name, "weekly-update-3");
    // A title with nothing to make a name from is refused, and so, on the next line, is a prompt
    // of white space only.
    EXPECT_EQ(library.creating({"!!!", "", "p", SkillOutput::doc}, at), std::nullopt);
    EXPECT_EQ(library.creating({"Title", "", " \n\t", SkillOutput::doc}, at), std::nullopt);
}

TEST(SkillLibraryTest, EditingAddingDeleting) {
    const platform::Instant at{1'800'000'000};
    // Two skills share the name "first", so the edits and deletions below show that both are
    // reached.
    const SkillLibrary library{{}, {own("first", 1), own("second", 2), own("first", 3)}};

    // The fields are title, description, prompt and output; an empty one leaves that part of the
    // skill as it is.
    const auto described = library.editing("first", {std::nullopt, "New words.", std::nullopt, std::nullopt}, at);
    EXPECT_EQ(described.name, "first");
    ASSERT_EQ(described.library.own.size(), 3u);
    EXPECT_EQ(described.library.own[0].description, "New words.");
    EXPECT_EQ(described.library.own[0].editedAt, at);
    // The two began with edit times 1 and 3; after the edit they are equal, so each got the new
    // words and the new time.
    EXPECT_EQ(described.library.own[2], described.library.own[0]);
    EXPECT_EQ(described.library.own[1], library.own[1]);

    const auto renamed =
        library.editing("second", {"Weekly Update", std::nullopt, "Prompt.", SkillOutput::email}, at, {"x"});
    // The built-in already has the plain name, so the rename takes the next free number, and the
    // skill keeps its place at index 1.
    EXPECT_EQ(renamed.name, "weekly-update-2");
    EXPECT_EQ(renamed.library.own[1].name, "weekly-update-2");
    EXPECT_EQ(renamed.library.own[1].prompt, "Prompt.");
    EXPECT_EQ(renamed.library.own[1].output, SkillOutput::email);
    // A title giving the same name, or none, keeps it.
    EXPECT_EQ(library.editing("second", {"Second", std::nullopt, std::nullopt, std::nullopt}, at).name, "second");
    EXPECT_EQ(library.editing("second", {"???", std::nullopt, std::nullopt, std::nullopt}, at).name, "second");

    // A built-in cannot be edited: the call gives back the same name and an equal library.
    const auto builtin = library.editing("weekly-update", {"Other", std::nullopt, std::nullopt, std::nullopt}, at);
    EXPECT_EQ(builtin.name, "weekly-update");
    EXPECT_EQ(builtin.library, library);

    // Adding takes the skill as given, without checking or changing its name, and puts it first.
    const SkillLibrary added = library.adding(own("Not Valid", 9));
    EXPECT_EQ(added.own.front().name, "Not Valid");
    // Both skills named "first" go, not just the one found first.
    EXPECT_EQ(namesOf(library.deleting("first").own), std::vector<std::string>{"second"});
    EXPECT_EQ(library.deleting("weekly-update"), library);
    // Six built-ins and "second" make seven; the argument leaves out the name being edited, so
    // that a skill does not clash with itself.
    EXPECT_EQ(library.namesInUse("first").size(), 7u);
}

} // namespace
} // namespace ostrel
