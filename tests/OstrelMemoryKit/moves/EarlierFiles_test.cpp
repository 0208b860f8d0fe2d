// Files the engine's writers made before their latest change, checked in
// once (fixtures/earlier-engine-files.jsonl), must read back as the build
// that wrote them read them: card files, memory files after notes edits and
// next-move files, each written from random values full of the pieces the
// readers treat specially. Each record holds the written text and that
// build's reading of it, as JSON.
//
// OSTREL_WRITE_EARLIER_FILES=<path> writes the records anew with the writers
// and readers of the build at hand instead of checking them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../memory/RandomLineText.h"
#include "MovesFixtures.h"
#include "OstrelMemoryKit/Foundations/Corrections.h"
#include "OstrelMemoryKit/Foundations/EngineRegion.h"
#include "OstrelMemoryKit/Memory/BeforeCard.h"
#include "OstrelMemoryKit/Memory/MemoryFile.h"
#include "OstrelMemoryKit/Memory/MemoryNotes.h"
#include "OstrelMemoryKit/Memory/MemoryRegionParser.h"
#include "OstrelMemoryKit/Moves/MoveCorrections.h"
#include "OstrelMemoryKit/Moves/NextMoveFile.h"
#include "OstrelPlatform/Json.h"
#include "OstrelPlatform/Text.h"
#include "TestSupport.h"

namespace ostrel {
namespace {

using ostrel::testing::at;
using platform::Json;

// Reads texts of three file families back into JSON and compares each result with the reading
// stored beside the text in a record. A record's family name picks the reader, and the card and
// memory readers share the form in which sources are written down. The record makers, which draw
// random values and pass them through the writers, run just when the environment variable asks for
// new records; the test then writes them and skips the comparison. Because whole JSON values are
// compared, a field added to or renamed in a reading makes the stored records of that family
// differ until they are written anew.
Json sourcesJson(const std::vector<MemoryRegionParser::Source>& sources) {
    // Starts as an array, so a line without sources gives [] and not null.
    Json out = Json::array();
    // A source becomes a pair such as ["Weekly sync", "2026-02-23"]. The order of the sources is
    // kept, so a reader that merely reorders them shows up as a difference.
    for (const auto& source : sources) out.push_back(Json::array({source.title, source.date}));
    return out;
}

Json cardReading(std::string_view text) {
    // The UTC calendar is named here and again in cardRecords, so the reading does not hang on the
    // time zone of the machine that runs the test.
    const auto card = BeforeFile::parse(text, platform::Calendar::utc());
    // A refused text reads as null, which is a result like the others: a card that once parsed and
    // now does not differs from its record, and so does the reverse.
    if (!card) return nullptr;
    Json lines = Json::array();
    for (const BeforeCard::Line& line : card->lines)
        lines.push_back({{"kind", rawValue(line.kind)},
                         {"text", line.text},
                         {"sources", sourcesJson(line.sources)},
                         {"certainty", rawValue(line.certainty)}});
    // A missing thread is null while an empty one is "", so the two stay apart in the comparison.
    return {{"title", card->title},
            {"people", card->people},
            {"thread", card->thread ? Json(*card->thread) : Json(nullptr)},
            {"whoAndWhen", card->whoAndWhen},
            {"lines", lines}};
}

Json memoryReading(std::string_view text) {
    // The notes are taken from the whole text before the parse, so a text that MemoryFile::parse
    // refuses still gives an object, one that holds the notes alone.
    Json out = {{"notes", MemoryNotes::body(text)}};
    const auto parsed = MemoryFile::parse(text);
    if (!parsed) return out;
    const MemoryFileMeta& meta = parsed->meta;
    Json sections = Json::array();
    // Sections are parsed from the engine text, which is also recorded as it stands below. A
    // difference in "sections" alone therefore points to the section parser, while one in both
    // points to how the region was cut out.
    for (const MemoryRegionParser::Section& section : MemoryRegionParser::sections(parsed->engineText)) {
        Json lines = Json::array();
        for (const MemoryRegionParser::Line& line : section.lines)
            lines.push_back({{"text", line.text},
                             {"sources", sourcesJson(line.sources)},
                             {"readsAs", line.readsAs},
                             {"followUpID", line.followUpID ? Json(*line.followUpID) : Json(nullptr)}});
        sections.push_back({{"title", section.title}, {"lines", lines}, {"prose", section.prose}});
    }
    out["meta"] = {{"title", meta.title},
                   {"kind", rawValue(meta.kind)},
                   {"key", meta.key},
                   {"aliases", meta.aliases},
                   {"firstSeen", meta.firstSeen},
                   {"lastSeen", meta.lastSeen},
                   {"meetings", meta.meetings},
                   {"series", meta.series ? Json(*meta.series) : Json(nullptr)},
                   {"members", meta.members}};
    out["engineText"] = parsed->engineText;
    out["sections"] = sections;
    out["corrections"] = Corrections::lines(parsed->corrections);
    return out;
}

Json nextMoveReading(std::string_view text) {
    // As with cards, a refusal is recorded as null and compared like a reading.
    const auto parsed = NextMoveFile::parse(text);
    if (!parsed) return nullptr;
    const NextMoveFile::Meta& meta = parsed->meta;
    Json cited = Json::array();
    for (const NextMoveFile::Cited& one : parsed->cited)
        cited.push_back({{"source", one.sourceId}, {"turns", one.turnIds}});
    // "state" is the field of the front matter and "effectiveState" is what the parsed file as a
    // whole answers. Both are recorded because nextMoveRecords adds "- done:" lines to some files
    // without touching the field. The update time is stored as wall-clock text, so the comparison
    // is no finer than that text.
    return {{"title", meta.title},
            {"kind", rawValue(meta.kind)},
            {"stance", rawValue(meta.stance)},
            {"meeting", meta.meeting},
            {"meetingDate", meta.meetingDate},
            {"meetingKey", meta.meetingKey},
            {"move", meta.moveId},
            {"commitments", meta.commitments},
            {"due", meta.due ? Json(*meta.due) : Json(nullptr)},
            {"recipients", meta.recipients},
            {"state", rawValue(meta.state)},
            {"updated", BeforeFile::wallClockString(meta.updated)},
            {"engineText", parsed->engineText},
            {"cited", cited},
            {"corrections", MoveCorrections::lines(parsed->corrections)},
            {"writer", parsed->writer ? Json(*parsed->writer) : Json(nullptr)},
            {"effectiveState", rawValue(parsed->effectiveState())}};
}

// Any family name other than "card" and "memory" is read as a next move, so a new family needs its
// own branch here as well as a maker of records.
Json reading(std::string_view family, std::string_view text) {
    if (family == "card") return cardReading(text);
    if (family == "memory") return memoryReading(text);
    return nextMoveReading(text);
}

// ---- The records, as the writers of the build at hand make them ----

// Values of front-matter fields: the quoting's own characters, blanks at the
// ends, marker and heading look-alikes.
std::string fieldValue(ostrel::testing::RandomLineText& random) {
    // The line break and the quote characters matter most: a front-matter field has to hold them
    // without ending early or starting another field.
    static const std::vector<std::string> pieces{"Weekly sync", "\"",   "'",   ":",        "#",         "[", " ",  "\t",
                                                 "\\",          "<!--", "-->", "## Notes", "Caf\u00E9", "x", "\n", ","};
    std::string out;
    // Zero to four pieces, so empty fields occur too.
    for (size_t i = 0, n = random.pick(5); i < n; ++i) out += pieces[random.pick(pieces.size())];
    return out;
}

// Notes as a person types them: headings, markers of the region and the
// placeholder among the words.
std::string userNotes(ostrel::testing::RandomLineText& random) {
    // The opening marker appears without its end, and "- alias: Ada" has the form of the
    // correction line that memoryRecords appends to some files.
    static const std::vector<std::string> pieces{"Likes tea",
                                                 "## Corrections",
                                                 "## Notes",
                                                 "\\## x",
                                                 "\n",
                                                 "\n\n",
                                                 "- private",
                                                 "- alias: Ada",
                                                 "(Yours. Ostrel never edits below its markers.)",
                                                 "<!-- /ostrel:engine -->",
                                                 "<!-- ostrel:engine v1 ",
                                                 "<!--",
                                                 " ",
                                                 "\r\n"};
    std::string out;
    // The pieces are joined without separators, so a heading begins a line just when it comes
    // first or follows a break: "Likes tea" then "## Notes" gives "Likes tea## Notes", while a
    // "\n" between them makes a real heading line.
    for (size_t i = 0, n = random.pick(6); i < n; ++i) out += pieces[random.pick(pieces.size())];
    return out;
}

// Puts the file together itself from the parts the card writer offers, so no round is dropped and
// the result holds exactly `count` records.
std::vector<Json> cardRecords(ostrel::testing::RandomLineText& random, int count) {
    using Kind = BeforeCard::Kind;
    // The picks below use the literal sizes 6 and 3. A kind or certainty added to these lists is
    // not drawn until the matching number grows with it.
    const Kind kinds[] = {Kind::remember, Kind::youOwe, Kind::theyOwe, Kind::question, Kind::changed, Kind::opener};
    const Certainty certainties[] = {Certainty::recorded, Certainty::read, Certainty::calendarInferred};
    std::vector<Json> out;
    for (int round = 0; round < count; ++round) {
        BeforeCard card;
        card.title = fieldValue(random);
        card.forDate = at("2026-03-02T09:30:00Z");
        for (size_t i = 0, n = random.pick(3); i < n; ++i) card.people.push_back("name:" + fieldValue(random));
        if (random.chance(2)) card.thread = fieldValue(random);
        card.whoAndWhen = random.words(4);
        for (size_t i = 0, n = random.pick(5); i < n; ++i) {
            BeforeCard::Line line{.kind = kinds[random.pick(6)], .text = random.words(6)};
            line.certainty = certainties[random.pick(3)];
            // Zero to three sources a line. About one in eight has no title and one in three no
            // date, so tags that lack either part, or both, are covered.
            for (size_t s = 0, sources = random.pick(4); s < sources; ++s)
                line.sources.push_back({random.chance(8) ? "" : random.title(), random.chance(3) ? "" : random.date()});
            card.lines.push_back(std::move(line));
        }
        // The calendar has to be the one cardReading parses with, or the stored times would be
        // read in another zone than they were written in.
        const std::string front =
            BeforeFile::frontmatter(card.title, card.forDate, card.people, card.thread, platform::Calendar::utc());
        // The order is the file's layout: front matter, opening marker, content, closing marker.
        // The content goes between the two markers so that the reader can find the region.
        const std::string text = front + "\n" + EngineRegion::openMarker("Ostrel", card.forDate, 2) + "\n" +
                                 BeforeFile::regionContent(card.whoAndWhen, card.lines) +
                                 std::string(EngineRegion::closeMarker) + "\n";
        out.push_back({{"family", "card"}, {"text", text}});
    }
    return out;
}

// May return fewer than `count` records, since a round whose file the writer refuses is left out.
std::vector<Json> memoryRecords(ostrel::testing::RandomLineText& random, int count) {
    using Direction = ConsolidateOpen::Direction;
    const Direction directions[] = {Direction::userOwes, Direction::owedToUser, Direction::question, Direction::other};
    std::vector<Json> out;
    for (int round = 0; round < count; ++round) {
        // Decides which fields are filled: a person gets `who`, while a thread gets `whatThisIs`,
        // decisions, members and at times a series.
        const bool person = random.chance(2);
        MemoryFileMeta meta{.title = fieldValue(random),
                            .kind = person ? LandMemoryFact::Kind::person : LandMemoryFact::Kind::thread,
                            .key = "name:ada" + fieldValue(random),
                            .firstSeen = random.date(),
                            .lastSeen = random.date(),
                            .meetings = static_cast<int64_t>(random.pick(5))};
        for (size_t i = 0, n = random.pick(3); i < n; ++i) meta.aliases.push_back(fieldValue(random));
        if (!person) {
            if (random.chance(2)) meta.series = fieldValue(random);
            for (size_t i = 0, n = random.pick(3); i < n; ++i) meta.members.push_back(fieldValue(random));
        }
        // Takes the kind from the meta, so that front matter and content describe the same sort of
        // file.
        ConsolidateOutput output{.kind = meta.kind};
        // Makes zero to two finished tags such as "[Weekly sync, 2026-02-23]". Unlike card lines,
        // which carry title and date apart, these sources are already text, so the title passes
        // through singleLine before it goes between the brackets.
        auto cited = [&] {
            std::vector<std::string> sources;
            for (size_t s = 0, n = random.pick(3); s < n; ++s)
                sources.push_back("[" + EngineRegion::singleLine(random.title()) + ", " + random.date() + "]");
            return sources;
        };
        for (size_t i = 0, n = random.pick(3); i < n; ++i)
            (person ? output.who : output.whatThisIs).push_back({random.words(6), cited()});
        output.throughLine = random.words(5);
        // For a person the count is 0 without a draw, so persons and threads use up different
        // numbers of draws.
        for (size_t i = 0, n = person ? 0 : random.pick(3); i < n; ++i)
            output.decisions.push_back({random.words(4), random.words(2),
                                        random.chance(2) ? std::optional(random.date()) : std::nullopt, cited()});
        for (size_t i = 0, n = random.pick(3); i < n; ++i) {
            ConsolidateOpen item{.text = random.words(6), .direction = directions[random.pick(4)]};
            // Half of the items have no due value, a quarter a date and a quarter free words,
            // which may be empty. A due value that is present but empty is thus a case apart from
            // a missing one.
            if (random.chance(2)) item.due = random.chance(2) ? random.date() : random.words(2);
            if (random.chance(2)) item.followUpID = random.followUpID();
            item.sources = cited();
            output.open.push_back(std::move(item));
        }
        for (size_t i = 0, n = random.pick(3); i < n; ++i) output.notSure.push_back(random.words(4));
        const auto written = MemoryFile::render(meta, output, "Ostrel", at("2026-03-04T10:00:00Z"));
        if (!written) continue;
        std::string text = *written;
        // The person's notes edits, and corrections typed below the notes.
        for (size_t i = 0, n = random.pick(3); i < n; ++i) text = MemoryNotes::replacing(userNotes(random), text);
        // Half of the files get nothing here, a quarter "- private" and a quarter an alias. The
        // line goes at the very end of the text, after the notes edits, because an edit made later
        // would work on a text that already held it.
        if (random.chance(2)) text += random.chance(2) ? "- private\n" : "- alias: " + fieldValue(random) + "\n";
        out.push_back({{"family", "memory"}, {"text", text}});
    }
    return out;
}

// Like memoryRecords, leaves out the rounds the writer refuses.
std::vector<Json> nextMoveRecords(ostrel::testing::RandomLineText& random, int count) {
    const NextMoveFile::State states[] = {NextMoveFile::State::open, NextMoveFile::State::done,
                                          NextMoveFile::State::discarded};
    std::vector<Json> out;
    for (int round = 0; round < count; ++round) {
        PreparedMove move = moves_fixtures::promptMove();
        move.title = fieldValue(random);
        // Relies on promptMove() giving at least one block with at least one line.
        move.blocks[0].lines[0].text = random.words(5);
        const MoveSource source = moves_fixtures::source("m-1", {random.words(5), random.words(5)});
        // Three names have to agree for the evidence to resolve: the claim "k" listed on the line,
        // the source "m-1" named by the claim, and the key "m-1" in the map given to resolve. The
        // claim cites the first of the two turns, so the second stays uncited.
        if (random.chance(2)) {
            move.claims = {moves_fixtures::claim("k", "m-1", {source.turns[0].id})};
            move.blocks[0].lines[0].claimIds = {"k"};
        }
        const ResolvedMove resolved =
            MoveEvidence::resolve(move, MoveLifecycle::initial(move, Preparation::ready), {{"m-1", source}});
        NextMoveFile::Meta meta =
            NextMoveFile::Meta::fromResolved(resolved, fieldValue(random), random.date(), at("2026-03-04T12:00:00Z"));
        // A third of the files get an id with stray characters around "mv-0000abcd", so the
        // field's quoting is tried on the id too.
        if (random.chance(3)) meta.moveId = fieldValue(random) + "mv-0000abcd" + fieldValue(random);
        if (random.chance(2)) meta.meetingKey = fieldValue(random);
        for (size_t i = 0, n = random.pick(3); i < n; ++i) meta.commitments.push_back(fieldValue(random));
        if (random.chance(2)) meta.due = fieldValue(random);
        for (size_t i = 0, n = random.pick(3); i < n; ++i) meta.recipients.push_back(fieldValue(random));
        meta.state = states[random.pick(3)];
        std::optional<std::string> existing;
        // Half of the rounds write the file twice, at 10:00 and again at 11:00 over the first
        // text, so the records also hold rewritten files. Half of those first texts end in a "-
        // done:" line for the same move, whatever state the meta was given.
        if (random.chance(2)) {
            existing = NextMoveFile::render(resolved, meta, std::nullopt, "Ostrel", at("2026-03-04T10:00:00Z"));
            // The first write may be refused; `existing` then stays empty and the second write
            // makes a new file.
            if (existing && random.chance(2)) *existing += "- done: " + meta.moveId + " on 2026-03-05\n";
        }
        const auto text =
            NextMoveFile::render(resolved, meta, random.chance(2) ? std::optional<std::string>("Hannah") : std::nullopt,
                                 "Ostrel", at("2026-03-04T11:00:00Z"), existing);
        if (!text) continue;
        out.push_back({{"family", "nextMove"}, {"text", *text}});
    }
    return out;
}

// Where the check reads. Write mode uses the path in the environment variable instead, so new
// records take effect here only if that path names this file or the result is copied to it.
std::string fixturePath() {
    return ostrel::testing::sourceDir() + "/tests/OstrelMemoryKit/moves/fixtures/earlier-engine-files.jsonl";
}

TEST(EarlierFiles, ReadAsTheBuildThatWroteThemReadThem) {
    if (const char* target = std::getenv("OSTREL_WRITE_EARLIER_FILES")) {
        // One generator serves the three makers in turn, so a changed draw in cardRecords also
        // changes the memory and next-move records. The check is not touched by this, as it reads
        // stored texts and generates none.
        ostrel::testing::RandomLineText random(55);
        std::vector<Json> records = cardRecords(random, 800);
        for (Json& record : memoryRecords(random, 400)) records.push_back(std::move(record));
        for (Json& record : nextMoveRecords(random, 400)) records.push_back(std::move(record));
        // Binary mode keeps each line end a single "\n" on every platform, as does the binary read
        // below.
        std::ofstream file(target, std::ios::binary);
        for (Json& record : records) {
            // The expected reading comes from the readers at hand, so fresh records agree with
            // them by construction. Write them when the present readings are known to be right,
            // not to silence a difference.
            record["read"] = reading(record["family"].get<std::string>(), record["text"].get<std::string>());
            // One record a line, because the check reads with getline; the JSON must therefore
            // hold its line breaks escaped.
            file << platform::writeJson(record) << "\n";
        }
        // Skipping also leaves the test body, so the comparison below does not run in write mode.
        GTEST_SKIP() << records.size() << " records written to " << target;
    }
    std::ifstream file(fixturePath(), std::ios::binary);
    ASSERT_TRUE(file.good()) << fixturePath();
    std::string line;
    size_t records = 0;
    size_t differences = 0;
    while (std::getline(file, line)) {
        const Json record = platform::parseJson(line);
        const std::string family = record["family"].get<std::string>();
        const Json now = reading(family, record["text"].get<std::string>());
        ++records;
        if (now == record["read"]) continue;
        // The count goes up for each difference, but the first five alone are printed in full,
        // which keeps the output readable when one change touches hundreds of records.
        if (++differences <= 5)
            ADD_FAILURE() << family << ": " << ::testing::PrintToString(record["text"].get<std::string>())
                          << "\nthen: " << record["read"].dump() << "\nnow:  " << now.dump();
    }
    EXPECT_EQ(differences, 0u) << "of " << records;
    // An empty or cut-off file would show no differences and pass, so the number of records is
    // checked as well. The makers aim at 800 + 400 + 400 = 1600, which leaves room for 99 rounds
    // refused by the writers.
    EXPECT_GT(records, 1500u);
}

} // namespace
} // namespace ostrel
