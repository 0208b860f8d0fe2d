// Meeting filters: each admission test, lastN cutting, intersection of
// scopes, folder paths and the JSON form.
#include "OstrelMarkdownKit/AnswerScope.h"

#include "OstrelPlatform/Json.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using platform::Json;

// Exercises AnswerScope from a single decision outwards: admits judges one id and document, apply
// runs that judgement over an ordered list and then cuts it to lastN, and merging combines two
// scopes into one. The two helpers build a document or a date range, so each test sets just the
// fields it is about. Much of the checking turns on the difference between a field that is unset
// and one that is set but empty, which filtering, merging, isAll and the JSON form each treat in
// their own way.
TranscriptDocument document(std::string date, std::vector<std::string> participants = {},
                            std::vector<TranscriptDocument::Turn> turns = {}) {
    TranscriptDocument d;
    d.title = "Sync";
    d.date = std::move(date);
    d.participants = std::move(participants);
    d.turns = std::move(turns);
    return d;
}

// Bounds are stored as given, so an empty string stays a set bound, distinct from nullopt.
AnswerScope withDates(std::optional<std::string> from, std::optional<std::string> to) {
    AnswerScope scope;
    scope.dateFrom = std::move(from);
    scope.dateTo = std::move(to);
    return scope;
}

TEST(AnswerScope, MeetingIDs) {
    AnswerScope none;
    // A set that is present but empty admits no meeting, while an unset one, as in all(), admits
    // any id.
    none.meetingIDs = std::set<std::string>{};
    EXPECT_FALSE(none.admits("/a.md", document("2025-01-01")));
    AnswerScope some;
    some.meetingIDs = std::set<std::string>{"/a.md", "/b.md"};
    EXPECT_TRUE(some.admits("/a.md", document("2025-01-01")));
    EXPECT_FALSE(some.admits("/c.md", document("2025-01-01")));
    EXPECT_TRUE(AnswerScope::all().admits("/c.md", document("2025-01-01")));
}

TEST(AnswerScope, ParticipantIsAFoldedSubstring) {
    AnswerScope scope;
    scope.participant = "sales";
    // The second name folds to "sales desk", which contains "sales"; one matching participant is
    // enough.
    EXPECT_TRUE(scope.admits("x", document("", {"Support", "S\u00E1les Desk"})));
    EXPECT_FALSE(scope.admits("x", document("", {"Support", "Legal"})));
    EXPECT_FALSE(scope.admits("x", document("", {})));
    // An empty participant sets no condition, so even a document without participants passes.
    scope.participant = "";
    EXPECT_TRUE(scope.admits("x", document("", {})));
}

TEST(AnswerScope, DatesCompareAsTextsInclusive) {
    // With both bounds on the same day, only that exact text passes. "2025-03-04 10:00" begins
    // with the upper bound but is longer, so it sorts after it and is left out.
    const AnswerScope day = withDates("2025-03-04", "2025-03-04");
    const std::vector<std::pair<std::string, bool>> cases = {
        {"2025-03-04", true}, {"2025-03-03", false}, {"2025-03-05", false}, {"2025-03-04 10:00", false}};
    for (const auto& [date, admitted] : cases) EXPECT_EQ(day.admits("x", document(date)), admitted) << date;
    // An undated document has an empty date, which sorts before any bound: it fails a lower bound
    // and passes an upper one.
    EXPECT_FALSE(withDates("2025-01-01", std::nullopt).admits("x", document("")));
    EXPECT_TRUE(withDates(std::nullopt, "2025-01-01").admits("x", document("")));
    // Empty bounds count as no bounds; compared as text, an empty upper bound would shut out 1999.
    EXPECT_TRUE(withDates("", "").admits("x", document("1999-01-01")));
}

TEST(AnswerScope, SpeakerFilterNeedsSubstantiveTurns) {
    const std::vector<TranscriptDocument::Turn> turns = {
        {"Dana", "Let us look at the numbers for March."},
        {"Me", "I think the churn numbers are off."},
        {"Dana", "Why do you say that exactly?"},
        {"Me", "Because the cohort changed last quarter."},
    };
    AnswerScope scope;
    // With no user name, only the two "Me" turns count, so a minimum of 2 passes and 3 fails
    // although there are four turns.
    scope.speaker = SpeakerFilter{"", 2};
    EXPECT_TRUE(scope.admits("x", document("", {}, turns)));
    scope.speaker = SpeakerFilter{"", 3};
    EXPECT_FALSE(scope.admits("x", document("", {}, turns)));
    scope.speaker = SpeakerFilter{"", 0}; // counts as 1
    EXPECT_TRUE(scope.admits("x", document("", {}, {turns[1]})));
    EXPECT_FALSE(scope.admits("x", document("", {}, {})));
    // A user name adds the name and its first word; "Me" still counts.
    scope.speaker = SpeakerFilter{"Dana Scully", 2};
    // "dana" matches the first word of the user name whatever its case and gives one turn, "Me"
    // gives the other; either alone would fall short of 2.
    EXPECT_TRUE(scope.admits("x", document("", {}, {{"dana", "one two three four"}, {"Me", "five six seven eight"}})));
}

TEST(AnswerScope, FolderTestRunsOnTheID) {
    AnswerScope scope;
    scope.folder = "work/acme";
    EXPECT_TRUE(scope.admits("/Users/x/Work/Acme/call.md", document("")));
    EXPECT_FALSE(scope.admits("/Users/x/Work/call.md", document("")));
}

TEST(AnswerScope, PathIsInFolder) {
    const std::string path = "/Users/x/Documents/Notes/Work/Acme/call.md";
    // A folder matches whole, consecutive directory names, ignoring case and outer slashes.
    // "Notes/Acme" fails because Work lies between them, "call.md" because the file name is not a
    // folder, and "/" and "" because they name none.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"work/acme", true},   {"Acme", true},     {"Documents", true}, {"/Work/", true},
        {"Notes/Acme", false}, {"call.md", false}, {"/", false},        {"", false},
    };
    for (const auto& [folder, expected] : cases) {
        EXPECT_EQ(AnswerScope::pathIsInFolder(path, folder), expected) << folder;
    }
    EXPECT_FALSE(AnswerScope::pathIsInFolder("call.md", "call.md"));
    EXPECT_TRUE(AnswerScope::pathIsInFolder("\u00C9quipe/x", "\u00E9quipe"));
}

TEST(AnswerScope, ApplyKeepsOrderAndCutsToLastN) {
    std::vector<AnswerScope::Item> items;
    for (int i = 0; i < 5; ++i)
        items.push_back({"id" + std::to_string(i), document("2025-01-0" + std::to_string(i + 1))});

    AnswerScope two;
    // The cut keeps the front of the list and does not sort: the dates here ascend, yet the two
    // earliest stay. Which meetings count as last therefore depends on the caller's order.
    two.lastN = 2;
    auto kept = AnswerScope::apply(two, items);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].first, "id0");
    EXPECT_EQ(kept[1].first, "id1");

    // Zero and negative limits keep nothing; they do not mean unlimited.
    for (int64_t n : {0, -1}) {
        AnswerScope scope;
        scope.lastN = n;
        EXPECT_TRUE(AnswerScope::apply(scope, items).empty()) << n;
    }

    // Filtering comes before cutting: id2, id3 and id4 pass the date, then two are kept. Cutting
    // first would leave id0 and id1, and neither passes.
    AnswerScope later = withDates("2025-01-03", std::nullopt);
    later.lastN = 2;
    kept = AnswerScope::apply(later, items);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].first, "id2");
    EXPECT_EQ(kept[1].first, "id3");

    std::vector<AnswerScope::Item> duplicates = {items[0], items[0]};
    EXPECT_EQ(AnswerScope::apply(AnswerScope::all(), duplicates), duplicates);

    // admits ignores lastN.
    AnswerScope one;
    one.lastN = 1;
    EXPECT_TRUE(one.admits("any", document("")));
}

TEST(AnswerScope, MergingIntersects) {
    AnswerScope january = withDates("2025-01-01", "2025-01-31");
    AnswerScope mid = withDates("2025-01-15", std::nullopt);
    // The later start and the earlier end win, and a bound set on one side only is carried over.
    AnswerScope merged = january.merging(mid);
    EXPECT_EQ(merged.dateFrom, "2025-01-15");
    EXPECT_EQ(merged.dateTo, "2025-01-31");
    EXPECT_EQ(withDates("", std::nullopt).merging(mid).dateFrom, "2025-01-15");
    // Empty values do not survive a merge: two empty bounds become an unset one.
    EXPECT_EQ(withDates("", std::nullopt).merging(withDates("", std::nullopt)).dateFrom, std::nullopt);
    EXPECT_EQ(withDates(std::nullopt, "2025-02-01").merging(withDates(std::nullopt, "2025-01-31")).dateTo,
              "2025-01-31");

    AnswerScope north;
    north.participant = "north";
    AnswerScope south;
    south.participant = "south";
    AnswerScope empty;
    empty.participant = "";
    // Two different names are not combined: the argument's replaces the receiver's unless it is
    // empty, so the order of merging matters here.
    EXPECT_EQ(north.merging(south).participant, "south");
    EXPECT_EQ(north.merging(empty).participant, "north");
    EXPECT_EQ(empty.merging(empty).participant, std::nullopt);

    AnswerScope a;
    a.speaker = SpeakerFilter{"north", 2};
    AnswerScope b;
    b.speaker = SpeakerFilter{"", 3};
    AnswerScope c;
    c.speaker = SpeakerFilter{"south", 1};
    // The speaker's parts merge separately: the argument's name wins unless empty, and the larger
    // minimum stays. So north with 2 and south with 1 give south with 2.
    EXPECT_EQ(a.merging(b).speaker, (SpeakerFilter{"north", 3}));
    EXPECT_EQ(a.merging(c).speaker, (SpeakerFilter{"south", 2}));
    EXPECT_EQ(b.merging(AnswerScope::all()).speaker, (SpeakerFilter{"", 3}));

    AnswerScope five;
    five.lastN = 5;
    five.meetingIDs = std::set<std::string>{"a", "b"};
    AnswerScope three;
    three.lastN = 3;
    three.meetingIDs = std::set<std::string>{"b", "c"};
    // The smaller limit wins and the id sets intersect; an unset side leaves the other as it is.
    EXPECT_EQ(five.merging(three).lastN, 3);
    EXPECT_EQ(five.merging(three).meetingIDs, (std::set<std::string>{"b"}));
    EXPECT_EQ(five.merging(AnswerScope::all()).meetingIDs, (std::set<std::string>{"a", "b"}));

    AnswerScope folderA;
    folderA.folder = "Work";
    AnswerScope folderB;
    folderB.folder = "";
    EXPECT_EQ(folderA.merging(folderB).folder, "Work");
}

TEST(AnswerScope, IsAllAndEquality) {
    EXPECT_TRUE(AnswerScope::all().isAll());
    EXPECT_TRUE(AnswerScope{}.isAll());
    AnswerScope empty;
    empty.participant = "";
    // isAll asks whether a field is set, not whether it restricts: this scope filters nothing by
    // participant, yet is not all.
    EXPECT_FALSE(empty.isAll());
    AnswerScope composed;
    composed.participant = "Cafe\u0301";
    AnswerScope precomposed;
    precomposed.participant = "Caf\u00E9";
    // Equality treats canonically equivalent texts as the same, though their bytes differ.
    EXPECT_EQ(composed, precomposed);
}

TEST(AnswerScope, JsonRoundTrip) {
    // Unset fields are left out of the JSON, not written as null.
    EXPECT_EQ(platform::writeJson(AnswerScope::all().toJson()), "{}");
    AnswerScope three;
    three.lastN = 3;
    EXPECT_EQ(platform::writeJson(three.toJson()), "{\"lastN\":3}");

    AnswerScope full = withDates("2025-01-01", "2025-01-31");
    full.lastN = 4;
    full.participant = "Dana";
    full.meetingIDs = std::set<std::string>{"b", "a"};
    full.speaker = SpeakerFilter{"Dana", 3};
    full.folder = "Work/Acme";
    EXPECT_EQ(AnswerScope::fromJson(platform::parseJson(platform::writeJson(full.toJson()))), full);

    // A null reads as unset and unknown keys are skipped. An empty speaker object still sets the
    // filter, with a minimum of 2, and an empty id list stays a set that admits nothing.
    AnswerScope read =
        AnswerScope::fromJson(platform::parseJson(R"({"dateFrom":null,"speaker":{},"unknown":[1,2],"meetingIDs":[]})"));
    EXPECT_EQ(read.dateFrom, std::nullopt);
    EXPECT_EQ(read.speaker, (SpeakerFilter{"", 2}));
    EXPECT_EQ(read.meetingIDs, std::set<std::string>{});
    EXPECT_EQ(platform::writeJson(SpeakerFilter{"", 2}.toJson()), R"({"minTurns":2,"userName":""})");
}

TEST(AnswerScope, JsonOfTheWrongTypeFails) {
    // A wrong type fails the whole reading: "3" is not converted, 1.5 is not truncated, true is
    // not taken as 1, and one bad id spoils its list. Dropping such a field instead would silently
    // widen the scope.
    for (const char* text : {R"({"lastN":"3"})", R"({"lastN":1.5})", R"({"dateFrom":3})", R"({"meetingIDs":["a",1]})",
                             R"({"speaker":"me"})", R"({"speaker":{"minTurns":true}})", R"([])"}) {
        EXPECT_THROW(AnswerScope::fromJson(platform::parseJson(text)), platform::JsonDecodingError) << text;
    }
}

} // namespace
} // namespace ostrel
