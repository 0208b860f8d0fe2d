// The follow-ups merge: placement, corrections, resolutions, doubt, folding of
// repeated promises, caps and the older section. Every merge is checked for
// ids that show in two sections.
#include "OstrelMemoryKit/Land/FollowUpsMerger.h"

#include <gtest/gtest.h>

#include "LandTestSupport.h"

#include <map>

#include "OstrelMemoryKit/Foundations/EngineIdentifiers.h"
#include "TestSupport.h"

namespace ostrel {
namespace {

using land_test::today;

using Detail = FollowUpsMerger::detail;
using Dir = CommitmentDirection;

// The display name and quote are fixed, so a test that passes another person key still gets
// "Mirel" unless it sets who itself. The person key also goes into the id, so changing it changes
// the commitment's identity.
LandCommitment promise(std::string what, Dir direction = Dir::userOwes, std::string whoKey = "name:mirel valdt",
                       std::optional<std::string> due = std::nullopt) {
    return {.direction = direction,
            .who = "Mirel",
            .whoKey = std::move(whoKey),
            .what = std::move(what),
            .quote = "I'll do it",
            .due = std::move(due)};
}

// The title is derived from the date, which is why expected sources read like "Meeting
// 2026-03-01". The landing time defaults to 0 and matters where two sidecars share a meeting.
LandSidecar meeting(std::string key, std::string date, std::vector<LandCommitment> commitments,
                    std::vector<LandResolution> resolutions = {}, double landed = 0) {
    return {.meetingKey = std::move(key),
            .title = "Meeting " + date,
            .date = date,
            .landedAt = platform::Instant{landed},
            .output = {.commitments = std::move(commitments), .resolutions = std::move(resolutions)}};
}

// Builds expected ids with the production function from meeting key, wording and person key, so no
// hash is written into the tests. With aliases, the caller has to pass the canonical key to get
// the id a merged row shows.
std::string idOf(const std::string& meetingKey, const std::string& what, const std::string& whoKey) {
    return CommitmentID::make(meetingKey, what, whoKey);
}

// Section name of every id; fails the test when an id shows twice.
std::map<std::string, std::string> placement(const FollowUpsLedger& ledger) {
    std::map<std::string, std::string> where;
    // Lists all eight sections, so a row that lands anywhere shows up in the map. A section left
    // out here would escape the duplicate check.
    const std::pair<const char*, const std::vector<FollowUpRow>*> sections[] = {
        {"youOweLate", &ledger.youOweLate}, {"youOweLive", &ledger.youOweLive},
        {"owedLate", &ledger.owedLate},     {"owedLive", &ledger.owedLive},
        {"changed", &ledger.changed},       {"closed", &ledger.closed},
        {"notSure", &ledger.notSure},       {"older", &ledger.older}};
    // Inserting an id that is already there returns false and keeps the first section's name. The
    // expectation then fails with the id, but the loop goes on and reports further duplicates too.
    for (const auto& [name, rows] : sections)
        for (const FollowUpRow& row : *rows) EXPECT_TRUE(where.emplace(row.id, name).second) << row.id << " twice";
    return where;
}

// Wraps the real merge so that each test using it also gets the duplicate check. The day comes
// last here, before the aliases in the production call, because most tests keep the default day.
FollowUpsLedger merge(const std::vector<LandSidecar>& sidecars, const std::vector<Correction>& corrections = {},
                      const PersonAliases& aliases = PersonAliases::empty(), const std::string& day = today) {
    FollowUpsLedger ledger = FollowUpsMerger::merge(sidecars, corrections, day, aliases);
    // Called for its built-in check; the map itself is not needed here.
    placement(ledger);
    return ledger;
}

// The pointer refers into the given vector, so the ledger must outlive it. A missing id gives
// null, which callers check before they read the row.
const FollowUpRow* find(const std::vector<FollowUpRow>& rows, const std::string& id) {
    for (const FollowUpRow& row : rows)
        if (row.id == id) return &row;
    return nullptr;
}

PersonAliases mirelAliases() {
    // The email key is the canonical one and both name keys lead to it. Merged rows of this person
    // take that key and the full display name.
    return PersonAliases({PersonIdentity("email:mirel@x.org", {"name:mirel valdt", "name:mirel"}, "Mirel Valdt")});
}

TEST(FollowUpsMergerTest, PlacesOpenRowsByDirectionAndDueDay) {
    // The due days sit around today, 10 March 2026: one day before, the day itself, an earlier
    // month, and a day that does not exist.
    const LandSidecar m = meeting("m1", "2026-03-01",
                                  {promise("send deck", Dir::userOwes, "name:mirel valdt", "2026-03-09"),
                                   promise("call back", Dir::userOwes, "name:mirel valdt", "2026-03-10"),
                                   promise("review", Dir::owedToUser, "name:mirel valdt", "2026-02-28"),
                                   promise("bad day", Dir::owedToUser, "name:mirel valdt", "2026-02-30"),
                                   promise("between others", Dir::other)});
    const FollowUpsLedger ledger = merge({m});
    EXPECT_EQ(ledger.meetingsRead, 1);
    EXPECT_EQ(ledger.today, today);
    const auto where = placement(ledger);
    // Five promises give four rows, because a commitment between other people gets no place in the
    // ledger.
    EXPECT_EQ(where.size(), 4u);
    const std::string k = "name:mirel valdt";
    EXPECT_EQ(where.at(idOf("m1", "send deck", k)), "youOweLate");
    // Due on 9 March with today the 10th is one day late.
    EXPECT_EQ(ledger.youOweLate[0].status, FollowUpRow::Status(FollowUpRow::Late{1}));
    // A promise due today is still live; it becomes late the day after.
    EXPECT_EQ(where.at(idOf("m1", "call back", k)), "youOweLive");
    EXPECT_EQ(where.at(idOf("m1", "review", k)), "owedLate");
    // February 2026 has 28 days, so from 28 February to 10 March is 10 days.
    EXPECT_EQ(ledger.owedLate[0].status, FollowUpRow::Status(FollowUpRow::Late{10}));
    // 30 February cannot be read as a day. The row is kept as live, neither dropped nor called
    // late.
    EXPECT_EQ(where.at(idOf("m1", "bad day", k)), "owedLive");
    EXPECT_FALSE(where.contains(idOf("m1", "between others", k)));

    const FollowUpRow& row = ledger.youOweLate[0];
    // With no resolution and no repeat, both the said day and the source day come from the
    // commitment's own meeting.
    EXPECT_EQ(row.said, "2026-03-01");
    EXPECT_EQ(row.sourceDate, "2026-03-01");
    EXPECT_EQ(row.sourceTitle, "Meeting 2026-03-01");
    EXPECT_EQ(row.meetingKey, "m1");
    EXPECT_EQ(row.whatRaw, "send deck");
    EXPECT_EQ(row.quote, "I'll do it");
    EXPECT_EQ(row.who, "Mirel");

    // An empty list of sidecars is valid input and gives an empty ledger with no meetings read.
    const FollowUpsLedger none = merge({});
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.meetingsRead, 0);
}

TEST(FollowUpsMergerTest, AliasesNameThePersonAndAnyOfTheirIdsCanDrop) {
    const PersonAliases aliases = mirelAliases();
    const LandSidecar m =
        meeting("m1", "2026-03-01",
                {promise("send deck", Dir::userOwes, "name:mirel"), promise("book room", Dir::userOwes, "name:mirel")});
    FollowUpsLedger ledger = merge({m}, {}, aliases);
    ASSERT_EQ(ledger.youOweLive.size(), 2u);
    // The sidecar says "name:mirel", but the row's id is made from the canonical email key, so one
    // person gets the same id whichever alias was recorded.
    EXPECT_EQ(ledger.youOweLive[0].id, idOf("m1", "send deck", "email:mirel@x.org"));
    EXPECT_EQ(ledger.youOweLive[0].whoKey, "email:mirel@x.org");
    // The name comes from the identity and replaces the "Mirel" stored in the commitment.
    EXPECT_EQ(ledger.youOweLive[0].who, "Mirel Valdt");

    // This id uses the other alias, neither the key in the sidecar nor the canonical one. It must
    // still drop the row, so corrections stored under another of the person's keys keep working.
    const std::string aliasID = idOf("m1", "send deck", "name:mirel valdt");
    ledger = merge({m}, {Correction::notACommitment(aliasID)}, aliases);
    EXPECT_EQ(ledger.youOweLive.size(), 1u);
    EXPECT_EQ(ledger.youOweLive[0].what, "book room");
    // The pinned set holds the id as the correction gave it, not the canonical id of the row it
    // dropped.
    EXPECT_EQ(ledger.pinnedIDs, std::set<std::string>{aliasID});
}

TEST(FollowUpsMergerTest, FirstLandedSidecarOfAMeetingWins) {
    LandCommitment first = promise("send deck");
    first.quote = "first";
    // The wording differs by a capital and an exclamation mark and still yields a single row. The
    // quotes tell which sidecar survived.
    LandCommitment second = promise("Send deck!");
    second.quote = "second";
    // Listed out of order: the earlier date, then the earlier landing, wins.
    const FollowUpsLedger ledger =
        merge({meeting("m1", "2026-03-01", {second}, {}, 200), meeting("m1", "2026-03-01", {first}, {}, 100)});
    // Both sidecars count as read although they share a meeting key and leave one row.
    EXPECT_EQ(ledger.meetingsRead, 2);
    ASSERT_EQ(ledger.youOweLive.size(), 1u);
    EXPECT_EQ(ledger.youOweLive[0].quote, "first");
}

TEST(FollowUpsMergerTest, DoneCorrections) {
    // The second promise belongs to an unnamed speaker, so without a correction it would be a
    // doubtful row.
    const LandSidecar m =
        meeting("m1", "2026-01-05", {promise("send deck"), promise("maybe", Dir::userOwes, "name:speaker 2")});
    const std::string deck = idOf("m1", "send deck", "name:mirel valdt");
    const std::string maybe = idOf("m1", "maybe", "name:speaker 2");
    struct Case {
        const char* name;
        std::string on;
        bool closed;
    };
    // Today is 10 March. From 8 February that is 20 + 10 = 30 days, still inside the window, and
    // from 7 February it is 31, outside it. A future day counts as inside.
    const Case cases[] = {
        {"30 days ago", "2026-02-08", true},
        {"31 days ago", "2026-02-07", false},
        {"not a day", "2026-02-30", false},
        {"in the future", "2026-03-20", true},
    };
    for (const Case& c : cases) {
        const FollowUpsLedger ledger = merge({m}, {Correction::done(deck, c.on), Correction::done(maybe, c.on)});
        const auto where = placement(ledger);
        // A done mark that is too old or unreadable does not reopen the promise: both rows leave
        // the ledger, hence 0 and not two open rows.
        EXPECT_EQ(where.size(), c.closed ? 2u : 0u) << c.name;
        if (!c.closed) continue;
        // The user's confirmation outranks doubt about the person, so this row goes to closed and
        // not to notSure.
        EXPECT_EQ(where.at(maybe), "closed") << c.name;
        const FollowUpRow* row = find(ledger.closed, deck);
        // The pointer is read on the next line, so a missing row has to stop the test here.
        ASSERT_TRUE(row) << c.name;
        // No meeting backs a manual mark, so the quote is empty and the source reads "marked by
        // you".
        EXPECT_EQ(row->status, FollowUpRow::Status(FollowUpRow::Done{c.on, "", "marked by you"})) << c.name;
    }
    // A later correction of the same id replaces an earlier one.
    const FollowUpsLedger ledger =
        merge({m}, {Correction::done(deck, "2025-01-01"), Correction::done(deck, "2026-03-01")});
    // The 2025 date alone would have removed the row. Finding it in closed shows that the
    // correction of 1 March took effect.
    EXPECT_TRUE(find(ledger.closed, deck));
}

TEST(FollowUpsMergerTest, OwnKeyWinsOverAliasKeysForDoneAndReword) {
    const PersonAliases aliases = mirelAliases();
    const LandSidecar m = meeting("m1", "2026-03-01", {promise("send deck", Dir::userOwes, "name:mirel")});
    // This id uses the key as the sidecar recorded it. The next one uses the canonical key, so
    // both can point at the same row.
    const std::string own = idOf("m1", "send deck", "name:mirel");
    const std::string canonical = idOf("m1", "send deck", "email:mirel@x.org");
    const FollowUpsLedger ledger =
        merge({m},
              {Correction::done(canonical, "2026-03-02"), Correction::done(own, "2026-03-03"),
               Correction::reword(canonical, "B"), Correction::reword(own, "A")},
              aliases);
    ASSERT_EQ(ledger.closed.size(), 1u);
    // 3 March belongs to the correction under the recorded key; the canonical one said 2 March.
    // The rewording "A" is chosen in the same way.
    EXPECT_EQ(std::get<FollowUpRow::Done>(ledger.closed[0].status).confirmedOn, "2026-03-03");
    EXPECT_EQ(ledger.closed[0].what, "A");
    // Choosing the correction by the recorded key does not change the row's identity, which stays
    // canonical.
    EXPECT_EQ(ledger.closed[0].id, canonical);
}

TEST(FollowUpsMergerTest, ResolutionsFromLaterMeetingsOnly) {
    // Due on 1 March, so with today at 10 March the row is late unless a resolution moves or
    // closes it.
    const LandCommitment c = promise("send deck", Dir::userOwes, "name:mirel valdt", "2026-03-01");
    const std::string id = idOf("m1", "send deck", "name:mirel valdt");
    const LandResolution done{.id = id, .status = LandResolution::Status::done, .quote = "sent it"};
    // Builds a renegotiation with the given new day. An empty value means the promise moved
    // without anyone naming a day.
    const auto moved = [&](std::optional<std::string> to) {
        return LandResolution{.id = id, .status = LandResolution::Status::renegotiated, .quote = "later", .newDue = to};
    };
    // The meeting that makes the promise also carries a done resolution for it, which the merge
    // has to ignore in each case below.
    const LandSidecar origin = meeting("m1", "2026-02-20", {c}, {done});
    {
        // The commitment's own meeting and an earlier one do not count.
        const FollowUpsLedger ledger = merge({origin, meeting("m0", "2026-02-19", {}, {done})});
        // Had either resolution counted, the row would be closed. It stays late on its due day of
        // 1 March.
        EXPECT_EQ(placement(ledger).at(id), "youOweLate");
    }
    {
        const FollowUpsLedger ledger = merge({origin, meeting("m2", "2026-02-28", {}, {done})});
        ASSERT_EQ(ledger.closed.size(), 1u);
        // Date, quote and title come from the meeting that reported the promise done, not from the
        // one where it was made.
        EXPECT_EQ(ledger.closed[0].status,
                  FollowUpRow::Status(FollowUpRow::Done{"2026-02-28", "sent it", "Meeting 2026-02-28"}));
    }
    {
        // Done well outside the window: gone.
        const FollowUpsLedger ledger = merge({origin, meeting("m2", "2026-02-20", {}, {done})}, {}, {}, "2026-04-01");
        // From 20 February to 1 April is 40 days, past the 30-day window. The resolving meeting
        // shares its date with the origin and still counts; otherwise the overdue promise would
        // show here.
        EXPECT_TRUE(ledger.isEmpty());
    }
    {
        // Renegotiated, then done 5 days ago: closed, whatever the list order.
        const FollowUpsLedger ledger = merge(
            {meeting("m3", "2026-03-05", {}, {done}), origin, meeting("m2", "2026-02-25", {}, {moved("2026-03-20")})});
        // The done resolution of 5 March follows the renegotiation of 25 February, so the row
        // closes and does not remain in changed.
        EXPECT_EQ(placement(ledger).at(id), "closed");
    }
    {
        const FollowUpsLedger ledger = merge({origin, meeting("m3", "2026-03-05", {}, {moved("2026-03-30")}),
                                              meeting("m2", "2026-02-25", {}, {moved("2026-03-20")})});
        ASSERT_EQ(ledger.changed.size(), 1u);
        // Two meetings moved the day, and the newer one, on 5 March, decides even though it is
        // listed first.
        EXPECT_EQ(ledger.changed[0].due, "2026-03-30");
        // The from day is the original 1 March, not the 20 March agreed in between, while the
        // source is the last meeting that moved it.
        EXPECT_EQ(ledger.changed[0].status, FollowUpRow::Status(FollowUpRow::Renegotiated{
                                                "2026-03-01", "2026-03-30", "Meeting 2026-03-05", "2026-03-05"}));
    }
    {
        const FollowUpsLedger ledger = merge({origin, meeting("m2", "2026-02-25", {}, {moved(std::nullopt)})});
        ASSERT_EQ(ledger.changed.size(), 1u);
        // Without a new day the old due day stays. It is already past, yet the row sits in changed
        // and not among the late rows.
        EXPECT_EQ(ledger.changed[0].due, "2026-03-01");
        EXPECT_FALSE(std::get<FollowUpRow::Renegotiated>(ledger.changed[0].status).to);
    }
}

TEST(FollowUpsMergerTest, DoubtfulRows) {
    struct Case {
        const char* name;
        LandCommitment commitment;
        bool unsure;
    };
    // The person key is a normal one here, so the certainty alone makes this row doubtful.
    LandCommitment read = promise("a");
    read.certainty = Certainty::read;
    LandCommitment inferred = promise("b");
    inferred.certainty = Certainty::calendarInferred;
    // The key names a person but the display name is a generic speaker label, which is enough for
    // doubt.
    LandCommitment speaker3 = promise("c", Dir::owedToUser, "name:venna");
    speaker3.who = "Speaker 3";
    // An inferred certainty is not doubtful by itself: the last case has to land in an open
    // section.
    const Case cases[] = {
        {"read", read, true},
        {"generic key", promise("d", Dir::userOwes, "name:speaker 2"), true},
        {"empty key", promise("e", Dir::userOwes, ""), true},
        {"generic who", speaker3, true},
        {"calendar inferred", inferred, false},
    };
    for (const Case& c : cases) {
        const FollowUpsLedger ledger = merge({meeting("m1", "2026-03-01", {c.commitment})});
        EXPECT_EQ(ledger.notSure.size(), c.unsure ? 1u : 0u) << c.name;
        if (c.unsure) {
            EXPECT_EQ(ledger.notSure[0].status, FollowUpRow::Status(FollowUpRow::NotSure{})) << c.name;
        }
        // Doubtful or not, the promise lands in exactly one section and does not get lost.
        EXPECT_EQ(placement(ledger).size(), 1u) << c.name;
    }
}

TEST(FollowUpsMergerTest, RewordAndImportantCorrections) {
    const LandSidecar m = meeting("m1", "2026-03-01", {promise("send deck")});
    const std::string id = idOf("m1", "send deck", "name:mirel valdt");
    // The uncorrected merge is the baseline for the whole-row comparison further down.
    const FollowUpsLedger plain = merge({m});
    FollowUpsLedger ledger = merge({m}, {Correction::reword(id, "Send the slides")});
    ASSERT_EQ(ledger.youOweLive.size(), 1u);
    EXPECT_EQ(ledger.youOweLive[0].what, "Send the slides");
    // The rewording changes the shown text and leaves the original wording and the id alone. The
    // id comes from the original words, so the same correction matches again on the next merge.
    EXPECT_EQ(ledger.youOweLive[0].whatRaw, "send deck");
    EXPECT_EQ(ledger.youOweLive[0].id, id);

    ledger = merge({m}, {Correction::important(id)});
    // Comparing against the whole plain row shows that marking it important flips this flag and
    // touches no other field or the row's place.
    FollowUpRow expected = plain.youOweLive.at(0);
    expected.important = true;
    EXPECT_EQ(ledger.youOweLive, std::vector<FollowUpRow>{expected});
}

TEST(FollowUpsMergerTest, RepeatedPromisesFoldIntoTheNewest) {
    // The meetings are out of date order, and the wording varies in case and final full stop. One
    // promise runs in the other direction, and two belong to an unnamed person.
    const std::vector<LandSidecar> sidecars{
        meeting("m2", "2026-02-10", {promise("Send the deck.")}),
        meeting("m1", "2026-02-01", {promise("send the deck")}),
        meeting("m3", "2026-03-01", {promise("SEND THE DECK")}),
        meeting("m6", "2026-02-15", {promise("send the deck", Dir::owedToUser)}),
        meeting("m4", "2026-03-02", {promise("send the deck", Dir::userOwes, "name:someone")}),
        meeting("m5", "2026-03-03", {promise("send the deck", Dir::userOwes, "name:someone")}),
    };
    const FollowUpsLedger ledger = merge(sidecars);
    const std::string k = "name:mirel valdt";
    ASSERT_EQ(ledger.youOweLive.size(), 1u);
    const FollowUpRow& folded = ledger.youOweLive[0];
    // The row of 1 March leads the fold and supplies id and said day, since it is the newest of
    // the three.
    EXPECT_EQ(folded.id, idOf("m3", "SEND THE DECK", k));
    EXPECT_EQ(folded.said, "2026-03-01");
    // The count includes the leading row, the date is that of the first mention, and the ids run
    // from newest to oldest.
    EXPECT_EQ(folded.recurrence,
              (FollowUpRow::Recurrence{
                  3,
                  "2026-02-01",
                  {idOf("m3", "SEND THE DECK", k), idOf("m2", "Send the deck.", k), idOf("m1", "send the deck", k)}}));
    // The same words from the same person in the other direction are a separate promise and do not
    // raise the count.
    ASSERT_EQ(ledger.owedLive.size(), 1u);
    EXPECT_FALSE(ledger.owedLive[0].recurrence);
    // Generic people never fold.
    EXPECT_EQ(ledger.notSure.size(), 2u);
    // One folded row, one owed to the user and two doubtful ones make 4, although six promises
    // went in.
    EXPECT_EQ(placement(ledger).size(), 4u);
    // Folding reduces rows, not meetings: all six sidecars still count as read.
    EXPECT_EQ(ledger.meetingsRead, 6);
}

TEST(FollowUpsMergerTest, CapsSendTheRestToOlder) {
    std::vector<LandCommitment> late, unsure;
    // Gives 23 late promises due from 1 to 23 February. The leading zero for days below 10 keeps
    // the dates readable.
    for (int i = 0; i < 23; ++i)
        late.push_back(promise("late " + std::to_string(i), Dir::userOwes, "name:mirel valdt",
                               "2026-02-" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1)));
    // Said 68 days before today, so these rows are not old by age. Those that end up in older do
    // so because of the cap.
    std::vector<LandSidecar> sidecars{meeting("m0", "2026-01-01", late)};
    // Each doubtful promise has its own meeting day, from 1 to 12 March, so the order by said day
    // is unambiguous. The blank person key makes them doubtful.
    for (int i = 0; i < 12; ++i)
        sidecars.push_back(meeting("n" + std::to_string(i),
                                   "2026-03-" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1),
                                   {promise("unsure " + std::to_string(i), Dir::userOwes, "")}));
    const FollowUpsLedger ledger = merge(sidecars);
    ASSERT_EQ(ledger.youOweLate.size(), 20u);
    // The most overdue come first: 1 February to 10 March is 27 + 10 = 37 days.
    EXPECT_EQ(ledger.youOweLate.front().status, FollowUpRow::Status(FollowUpRow::Late{37}));
    // The 20th kept row is due on 20 February, 8 + 10 = 18 days ago. The rows due on the 21st to
    // 23rd go over the cap.
    EXPECT_EQ(ledger.youOweLate.back().status, FollowUpRow::Status(FollowUpRow::Late{18}));
    ASSERT_EQ(ledger.notSure.size(), 10u);
    // Doubtful rows are kept newest first, so 12 to 3 March stay and the two oldest are moved out.
    EXPECT_EQ(ledger.notSure.front().said, "2026-03-12");
    EXPECT_EQ(ledger.notSure.back().said, "2026-03-03");
    // 23 - 20 late rows and 12 - 10 doubtful ones make 5, so the caps move rows without dropping
    // them.
    ASSERT_EQ(ledger.older.size(), 5u);
    // Older is newest first: the two doubtful rows of March, then the late rows.
    EXPECT_EQ(ledger.older[0].said, "2026-03-02");
    EXPECT_EQ(ledger.older[1].said, "2026-03-01");
    // A row moved by the cap keeps its late status, so the older section can hold rows that are
    // still overdue.
    for (size_t i = 2; i < 5; ++i) EXPECT_TRUE(std::holds_alternative<FollowUpRow::Late>(ledger.older[i].status));
}

TEST(FollowUpsMergerTest, OlderRows) {
    struct Case {
        const char* name;
        FollowUpRow row;
        bool older;
    };
    // From 9 December to 10 March is 22 + 31 + 28 + 10 = 91 days, one more than the limit. The
    // next row is exactly at 90 and stays.
    const FollowUpRow said91{.said = "2025-12-09"};
    const FollowUpRow said90{.said = "2025-12-10"};
    // A due day that has not passed keeps even a promise from 2020 current, and today itself still
    // counts. One day past due, the age decides again.
    FollowUpRow dueTomorrow{.said = "2020-01-01", .due = "2026-03-11"};
    FollowUpRow dueToday{.said = "2020-01-01", .due = "2026-03-10"};
    FollowUpRow dueYesterday{.said = "2020-01-01", .due = "2026-03-09"};
    // Said 120 days ago but renegotiated on 28 February. Age is measured from the last touch, so
    // the row is not old.
    FollowUpRow movedLately{.said = "2025-11-10",
                            .status = FollowUpRow::Renegotiated{std::nullopt, std::nullopt, "W", "2026-02-28"}};
    const Case cases[] = {
        {"said 91 days ago", said91, true},        {"said 90 days ago", said90, false},
        {"due tomorrow", dueTomorrow, false},      {"due today", dueToday, false},
        {"due yesterday", dueYesterday, true},     {"renegotiated lately", movedLately, false},
        {"unreadable said", {.said = "x"}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(FollowUpsMerger::isOlder(c.row, today), c.older) << c.name;
    // With an unreadable today no age can be worked out, and the row stays where it is.
    EXPECT_FALSE(FollowUpsMerger::isOlder(said91, "someday"));

    const FollowUpsLedger ledger =
        merge({meeting("m1", "2025-12-09", {promise("old one")}), meeting("m2", "2025-12-10", {promise("kept one")})});
    // The full merge draws the line at the same place: the promise 91 days old goes to older and
    // the one 90 days old stays live.
    ASSERT_EQ(ledger.older.size(), 1u);
    EXPECT_EQ(ledger.older[0].what, "old one");
    EXPECT_EQ(ledger.youOweLive.size(), 1u);
}

TEST(FollowUpsMergerTest, LiveRowsByDueThenSaid) {
    const FollowUpsLedger ledger = merge({
        meeting("m1", "2026-03-03", {promise("no due late said")}),
        meeting("m2", "2026-03-01", {promise("no due early said")}),
        meeting("m3", "2026-03-02",
                {promise("due later", Dir::userOwes, "name:mirel valdt", "2026-03-20"),
                 promise("due sooner", Dir::userOwes, "name:mirel valdt", "2026-03-12")}),
    });
    std::vector<std::string> order;
    for (const FollowUpRow& row : ledger.youOweLive) order.push_back(row.what);
    // Rows with a due day come first, the sooner one leading. Those without one follow by said
    // day, oldest first, so 1 March precedes 3 March.
    EXPECT_EQ(order, (std::vector<std::string>{"due sooner", "due later", "no due early said", "no due late said"}));
}

TEST(FollowUpsMergerTest, UnreadableTodayMakesNothingLateAndLeavesClosedOut) {
    const std::string id = idOf("m1", "send deck", "name:mirel valdt");
    // Both promises are long overdue by their dates, but "tomorrow" is not a readable day to
    // measure them against.
    const FollowUpsLedger ledger =
        merge({meeting("m1", "2026-01-01",
                       {promise("send deck", Dir::userOwes, "name:mirel valdt", "2026-01-02"),
                        promise("other", Dir::userOwes, "name:mirel valdt", "2026-01-02")})},
              {Correction::done(id, "2026-01-05")}, {}, "tomorrow");
    // The age of the done mark cannot be measured, so the row is left out instead of shown as
    // closed.
    EXPECT_TRUE(ledger.closed.empty());
    EXPECT_TRUE(ledger.youOweLate.empty());
    // The remaining row is the second promise. The one marked done does not come back as open.
    EXPECT_EQ(ledger.youOweLive.size(), 1u);
}

TEST(FollowUpsMergerTest, CollapseAndSettleDirectly) {
    // This row has no original wording, so its shown text is what gets compared. The key differs
    // from the next row's in case, which does not prevent folding.
    const FollowUpRow a{.id = "c-b", .what = "Ship it", .whoKey = "name:Mirel", .said = "2026-03-01"};
    // The shown text no longer matches, but the original wording does, so a reworded promise still
    // folds with its repeats.
    FollowUpRow b{.id = "c-a", .what = "reworded", .whoKey = "name:mirel", .said = "2026-03-01", .whatRaw = "ship it!"};
    // The words match the other two, but a blank person key keeps this row out of the fold.
    const FollowUpRow loose{.id = "c-z", .what = "ship it", .whoKey = "", .said = "2026-03-05"};
    // Nothing but punctuation, so no words are left to compare. The row must come through
    // unchanged.
    const FollowUpRow empty{.id = "c-y", .what = "?!", .whoKey = "name:mirel", .said = "2026-03-05"};
    const std::vector<FollowUpRow> rows = Detail::collapseRecurrences({a, loose, b, empty});
    ASSERT_EQ(rows.size(), 3u);
    // The two unfolded rows come ahead of the folded one and keep the order in which they were
    // passed.
    EXPECT_EQ(rows[0], loose);
    EXPECT_EQ(rows[1], empty);
    // Equal days: the smaller id leads and keeps its own fields.
    FollowUpRow expected = b;
    // Both rows were said on 1 March, so c-a leads c-b by id, and the list of ids follows the same
    // order.
    expected.recurrence = FollowUpRow::Recurrence{2, "2026-03-01", {"c-a", "c-b"}};
    EXPECT_EQ(rows[2], expected);

    // Starts with a row already in it, to show that overflow is appended and nothing is
    // overwritten.
    std::vector<FollowUpRow> older{{.id = "old"}};
    // Sorting comes before the cut: of 1, 3, 2 the order is 3, 2, 1, so the limit of 2 keeps the
    // first two and moves "1" to older.
    const auto kept = Detail::settle({{.id = "1", .said = "1"}, {.id = "3", .said = "3"}, {.id = "2", .said = "2"}},
                                     Detail::newestSaidOrder, 2, older);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].id, "3");
    EXPECT_EQ(kept[1].id, "2");
    ASSERT_EQ(older.size(), 2u);
    EXPECT_EQ(older[1].id, "1");
}

} // namespace
} // namespace ostrel
