/*
 * Builds a `MoveSource` from a transcript document, and converts sources and their turns to and
 * from JSON. `shared` and both forms of `fromDocument` work out the turn ids first and then hand
 * the document to `sourceOf`, which copies or moves the turns. That order matters, because moving
 * takes the text out of the document. `shared` also keeps the text hashes beside the source it
 * returns.
 */
#include "OstrelMemoryKit/Moves/MoveSource.h"

#include <type_traits>

#include "OstrelMarkdownKit/TurnIdentity.h"
#include "OstrelPlatform/JsonRecords.h"
#include "OstrelPlatform/TextBreaks.h"

namespace ostrel {

using namespace platform::records;
namespace text = platform::text;

const MoveSource& MoveSourceRef::none() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // does not dangle.
    static const MoveSource empty;
    return empty;
}

namespace {

// One body for both forms: a document given to keep has its turns copied,
// one given away has them moved.
template <typename Document>
MoveSource sourceOf(std::string meetingKey, Document&& document, std::optional<std::string> title,
                    std::optional<std::string> date, std::optional<std::vector<std::string>> people,
                    std::vector<std::string> ids) {
    // True when the document is not const. The callers that own their document pass it by name, so
    // `Document` is deduced as a non-const lvalue reference and the turns are moved without a
    // `std::move` at the call.
    constexpr bool given = !std::is_const_v<std::remove_reference_t<Document>>;
    MoveSource source;
    source.id = std::move(meetingKey);
    // Branches, not conditionals: a conditional's common type with the
    // document's const fields would copy the given values instead of moving.
    if (title)
        source.title = std::move(*title);
    else
        source.title = document.title;
    if (date)
        source.date = std::move(*date);
    else
        source.date = document.date;
    // A given value wins even when it is empty: an empty list replaces the participants, and only
    // `nullopt` falls back to them. Title and date follow the same rule.
    if (people)
        source.people = std::move(*people);
    else
        source.people = document.participants;
    // The shorter list sets the count, so neither is indexed past its end: three ids and two turns
    // give two turns.
    const size_t count = std::min(ids.size(), document.turns.size());
    source.turns.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // `auto&` keeps the document's constness. In the moving case, the caller's turns are left
        // with unspecified text and must not be read again.
        auto& turn = document.turns[i];
        if constexpr (given)
            source.turns.push_back(MoveTurn{.id = std::move(ids[i]),
                                            .atSec = std::nullopt,
                                            .speaker = std::move(turn.speaker),
                                            .text = std::move(turn.text)});
        else
            source.turns.push_back(
                MoveTurn{.id = std::move(ids[i]), .atSec = std::nullopt, .speaker = turn.speaker, .text = turn.text});
    }
    // "T" is ASCII, so the first byte that is one is the first character.
    const size_t t = document.startedAt.find('T');
    if (t != std::string::npos) {
        const std::string_view rest = std::string_view(document.startedAt).substr(t + 1);
        // Takes "09:30" from "2024-05-06T09:30:00Z". With no "T", or fewer than five characters
        // after it, the time stays unset.
        if (text::graphemeCount(rest) >= 5) source.time = text::graphemePrefix(rest, 5);
    }
    return source;
}

} // namespace

// Leaves the document as it was, at the cost of copying each speaker and text.
MoveSource MoveSource::fromDocument(std::string meetingKey, const TranscriptDocument& document,
                                    std::optional<std::string> title, std::optional<std::string> date,
                                    std::optional<std::vector<std::string>> people) {
    std::vector<std::string> ids = TranscriptTurnID::ids(document.turns);
    return sourceOf(std::move(meetingKey), document, std::move(title), std::move(date), std::move(people),
                    std::move(ids));
}

MoveSource MoveSource::fromDocument(std::string meetingKey, TranscriptDocument&& document,
                                    std::optional<std::string> title, std::optional<std::string> date,
                                    std::optional<std::vector<std::string>> people) {
    // Must run before `sourceOf`, which moves the texts out of the turns.
    std::vector<std::string> ids = TranscriptTurnID::ids(document.turns);
    return sourceOf(std::move(meetingKey), document, std::move(title), std::move(date), std::move(people),
                    std::move(ids));
}

// Takes title, date and people from the document, since no replacements are passed on.
MoveSourceRef MoveSource::shared(std::string meetingKey, TranscriptDocument&& document) {
    std::vector<std::string_view> texts;
    texts.reserve(document.turns.size());
    // These views point into the document's own strings, so the hashing has to be finished before
    // `sourceOf` moves the texts.
    for (const TranscriptDocument::Turn& turn : document.turns) texts.push_back(turn.text);
    TranscriptTurnID::Hashes hashes = TranscriptTurnID::Hashes::of(texts);
    std::vector<std::string> ids;
    ids.reserve(hashes.byPosition.size());
    // Builds each id from its position and the hash already at hand, so the texts are not hashed a
    // second time.
    for (size_t i = 0; i < hashes.byPosition.size(); ++i)
        ids.push_back(TranscriptTurnID::withHash(i, hashes.byPosition[i]));
    MoveSource source =
        sourceOf(std::move(meetingKey), document, std::nullopt, std::nullopt, std::nullopt, std::move(ids));
    // The hashes were needed only by reference until here, so they can now be moved into the
    // result along with the source.
    return MoveSourceRef(std::move(source), std::move(hashes));
}

// Goes back to document form, which keeps speaker and text only; ids and times are not carried
// over. The source keeps its own strings.
std::vector<TranscriptDocument::Turn> MoveSource::documentTurns() const {
    std::vector<TranscriptDocument::Turn> out;
    out.reserve(turns.size());
    for (const MoveTurn& turn : turns) {
        TranscriptDocument::Turn plain;
        plain.speaker = turn.speaker;
        plain.text = turn.text;
        out.push_back(std::move(plain));
    }
    return out;
}

// Scans from the start, so the cost grows with the number of turns, and a repeated id gives its
// first position.
std::optional<size_t> MoveSource::turnIndex(std::string_view id) const {
    for (size_t i = 0; i < turns.size(); ++i)
        if (turns[i].id == id) return i;
    return std::nullopt;
}

// The keys must match those in `moveTurnFromJson`, and `atSec` is the one field that may be
// missing.
Json toJson(const MoveTurn& turn) {
    Json out = Json::object();
    out["id"] = turn.id;
    json::putOptional(out, "atSec", turn.atSec);
    out["speaker"] = turn.speaker;
    out["text"] = turn.text;
    return out;
}

MoveTurn moveTurnFromJson(const Json& value) {
    json::requireObject(value);
    // Designated initializers must follow the order in which the fields are declared, so a
    // reordering of `MoveTurn` has to be repeated here.
    return MoveTurn{
        .id = json::requiredString(value, "id"),
        .atSec = json::optionalDouble(value, "atSec"),
        .speaker = json::requiredString(value, "speaker"),
        .text = json::requiredString(value, "text"),
    };
}

// Writes the members that `moveSourceFromJson` reads, so a renamed key must change in both.
Json toJson(const MoveSource& source) {
    Json out = Json::object();
    out["id"] = source.id;
    out["title"] = source.title;
    out["date"] = source.date;
    json::putOptional(out, "time", source.time);
    Json people = Json::array();
    // Keeps the order of people; turns below keep theirs too, which `turnIndex` relies on for its
    // positions.
    for (const std::string& person : source.people) people.push_back(person);
    out["people"] = std::move(people);
    Json turns = Json::array();
    for (const MoveTurn& turn : source.turns) turns.push_back(toJson(turn));
    out["turns"] = std::move(turns);
    return out;
}

MoveSource moveSourceFromJson(const Json& value) {
    json::requireObject(value);
    MoveSource source;
    source.id = json::requiredString(value, "id");
    source.title = json::requiredString(value, "title");
    source.date = json::requiredString(value, "date");
    // The only optional member at this level. People and turns have to be present even when their
    // lists are empty.
    source.time = json::optionalString(value, "time");
    source.people = listOf<std::string>(json::requiredMember(value, "people"), "people",
                                        [](const Json& item) { return json::asString(item); });
    source.turns = listOf<MoveTurn>(json::requiredMember(value, "turns"), "turns", moveTurnFromJson);
    return source;
}

} // namespace ostrel
