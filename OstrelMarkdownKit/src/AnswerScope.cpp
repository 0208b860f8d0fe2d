// Meeting filters: the admission tests, their order (cheap tests first, the
// speaker test walks every turn), intersection of two scopes, and JSON.
#include "OstrelMarkdownKit/AnswerScope.h"

#include <algorithm>

#include "OstrelMarkdownKit/SpeakerIdentity.h"
#include "OstrelPlatform/Json.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace text = platform::text;
namespace json = platform::json;
using platform::Json;

namespace {

// Absent and empty are different here. Canonical equality lets an accented letter match whether it
// is stored as one code point or as a letter with a combining mark.
bool sameOptionalText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || text::canonicallyEqual(*a, *b);
}

// Both sides are normalised into new sets first, because the two spellings of one ID sort
// differently and a direct comparison would miss them. An absent set differs from an empty one:
// absent sets no limit, empty admits no meeting.
bool sameIDs(const std::optional<std::set<std::string>>& a, const std::optional<std::set<std::string>>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    std::set<std::string> left;
    std::set<std::string> right;
    for (const std::string& id : *a) left.insert(text::nfc(id));
    for (const std::string& id : *b) right.insert(text::nfc(id));
    return left == right;
}

bool isSet(const std::optional<std::string>& value) { return value.has_value() && !value->empty(); }

// Later / earlier of two bounds by text order; an absent or empty bound is unset.
std::optional<std::string> laterBound(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // When both are set the tighter bound wins: of "05" and "10" the later is "10". On a tie a is
    // kept.
    if (isSet(a) && isSet(b)) return text::codePointLess(*a, *b) ? b : a;
    if (isSet(a)) return a;
    if (isSet(b)) return b;
    return std::nullopt;
}

std::optional<std::string> earlierBound(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // The arguments are swapped against laterBound(), so b wins only if it is strictly earlier.
    if (isSet(a) && isSet(b)) return text::codePointLess(*b, *a) ? b : a;
    if (isSet(a)) return a;
    if (isSet(b)) return b;
    return std::nullopt;
}

// Empty pieces are dropped, so "/A//B/" and "a/b" give the same two pieces.
std::vector<std::string> lowerCasedPieces(std::string_view s) {
    std::vector<std::string> pieces;
    for (const std::string& piece : text::split(s, "/")) {
        if (!piece.empty()) pieces.push_back(text::lowercased(piece));
    }
    return pieces;
}

} // namespace

bool SpeakerFilter::operator==(const SpeakerFilter& other) const {
    return minTurns == other.minTurns && text::canonicallyEqual(userName, other.userName);
}

Json SpeakerFilter::toJson() const { return Json{{"userName", userName}, {"minTurns", minTurns}}; }

// A missing name becomes empty and a missing count the default, so a bare object is still a valid
// filter.
SpeakerFilter SpeakerFilter::fromJson(const Json& value) {
    const Json& object = json::requireObject(value, "speaker");
    SpeakerFilter filter;
    filter.userName = json::optionalString(object, "userName").value_or("");
    filter.minTurns = json::optionalInt(object, "minTurns").value_or(defaultMinTurns);
    return filter;
}

// Built once, on first use, with no filter set.
const AnswerScope& AnswerScope::all() {
    static const AnswerScope scope;
    return scope;
}

// Stricter than what admits() looks at: a scope with an empty participant is not all, though it
// filters nothing by it. apply() then takes the long way to the same items.
bool AnswerScope::isAll() const { return *this == all(); }

bool AnswerScope::operator==(const AnswerScope& other) const {
    return sameOptionalText(dateFrom, other.dateFrom) && sameOptionalText(dateTo, other.dateTo) &&
           lastN == other.lastN && sameOptionalText(participant, other.participant) &&
           sameIDs(meetingIDs, other.meetingIDs) && speaker == other.speaker && sameOptionalText(folder, other.folder);
}

// Every filter that is set must pass. lastN is not looked at, since it depends on the other items;
// apply() handles it.
bool AnswerScope::admits(std::string_view id, const TranscriptDocument& document) const {
    // IDs are compared byte for byte, and an empty set turns every meeting away.
    if (meetingIDs && meetingIDs->count(std::string(id)) == 0) return false;
    if (isSet(participant)) {
        // One participant whose name contains the wanted text, under folding, is enough.
        bool found = std::any_of(document.participants.begin(), document.participants.end(),
                                 [&](const std::string& name) { return text::containsFolded(name, *participant); });
        if (!found) return false;
    }
    // Both bounds are inclusive. Dates are compared as text, so bounds and document dates must be
    // written in the same form for the order to mean time.
    if (isSet(dateFrom) && text::codePointLess(document.date, *dateFrom)) return false;
    if (isSet(dateTo) && text::codePointLess(*dateTo, document.date)) return false;
    if (speaker &&
        !Participation::spoke(document, SpeakerIdentity::fromUserName(speaker->userName), speaker->minTurns)) {
        return false;
    }
    if (isSet(folder) && !pathIsInFolder(id, *folder)) return false;
    return true;
}

// Keeps the first lastN items that pass, in the order given, so that order decides which ones
// count as the last. With lastN 2 and items 1, 3 and 4 passing, 1 and 3 are kept and 4 is never
// tested.
std::vector<AnswerScope::Item> AnswerScope::apply(const AnswerScope& scope, const std::vector<Item>& items) {
    if (scope.isAll()) return items;
    std::vector<Item> kept;
    size_t limit = SIZE_MAX;
    // Zero or less keeps nothing; a negative number cast to size_t would become a huge limit.
    if (scope.lastN) limit = *scope.lastN <= 0 ? 0 : static_cast<size_t>(*scope.lastN);
    for (const Item& item : items) {
        if (kept.size() >= limit) break;
        if (scope.admits(item.first, item.second)) kept.push_back(item);
    }
    return kept;
}

// Bounds, lastN, IDs and minTurns take the tighter of both sides. Participant, folder and speaker
// name hold a single value, so there the other scope wins, and swapping the two scopes can change
// the result.
AnswerScope AnswerScope::merging(const AnswerScope& other) const {
    AnswerScope merged;
    merged.dateFrom = laterBound(dateFrom, other.dateFrom);
    merged.dateTo = earlierBound(dateTo, other.dateTo);
    if (lastN && other.lastN) {
        merged.lastN = std::min(*lastN, *other.lastN);
    } else {
        merged.lastN = lastN ? lastN : other.lastN;
    }
    if (meetingIDs && other.meetingIDs) {
        std::set<std::string> both;
        // Needs both inputs sorted alike, which std::set gives. IDs with nothing in common leave
        // an empty set, not an absent one, so the merged scope admits no meeting.
        std::set_intersection(meetingIDs->begin(), meetingIDs->end(), other.meetingIDs->begin(),
                              other.meetingIDs->end(), std::inserter(both, both.end()));
        merged.meetingIDs = std::move(both);
    } else {
        merged.meetingIDs = meetingIDs ? meetingIDs : other.meetingIDs;
    }
    merged.participant = isSet(other.participant) ? other.participant : isSet(participant) ? participant : std::nullopt;
    merged.folder = isSet(other.folder) ? other.folder : isSet(folder) ? folder : std::nullopt;
    if (speaker && other.speaker) {
        SpeakerFilter filter;
        // An empty name in the other filter does not wipe out this one's.
        filter.userName = other.speaker->userName.empty() ? speaker->userName : other.speaker->userName;
        filter.minTurns = std::max(speaker->minTurns, other.speaker->minTurns);
        merged.speaker = filter;
    } else {
        merged.speaker = speaker ? speaker : other.speaker;
    }
    return merged;
}

// The folder's pieces must stand side by side somewhere among the path's directories, whatever
// their case. For "Work/Clients/North/a.md" and "clients/north" the directories are work, clients,
// north; start 0 fails and start 1 matches. Whole pieces are compared, so "north" does not match
// "northern".
bool AnswerScope::pathIsInFolder(std::string_view path, std::string_view folder) {
    std::vector<std::string> directories = lowerCasedPieces(path);
    // A bare file name lies in no folder.
    if (directories.size() < 2) return false;
    directories.pop_back(); // the file name
    std::vector<std::string> wanted = lowerCasedPieces(folder);
    // A folder such as "/" has no pieces and would match every path at start 0. The size test
    // bounds the loop below.
    if (wanted.empty() || wanted.size() > directories.size()) return false;
    for (size_t start = 0; start + wanted.size() <= directories.size(); ++start) {
        bool equal = true;
        for (size_t i = 0; i < wanted.size() && equal; ++i) {
            equal = text::canonicallyEqual(directories[start + i], wanted[i]);
        }
        if (equal) return true;
    }
    return false;
}

// Filters that are not set are left out, so fromJson() reads them back as absent.
Json AnswerScope::toJson() const {
    Json out = Json::object();
    if (dateFrom) out["dateFrom"] = *dateFrom;
    if (dateTo) out["dateTo"] = *dateTo;
    if (lastN) out["lastN"] = *lastN;
    if (participant) out["participant"] = *participant;
    if (meetingIDs) out["meetingIDs"] = std::vector<std::string>(meetingIDs->begin(), meetingIDs->end());
    if (speaker) out["speaker"] = speaker->toJson();
    if (folder) out["folder"] = *folder;
    return out;
}

AnswerScope AnswerScope::fromJson(const Json& value) {
    const Json& object = json::requireObject(value, "scope");
    AnswerScope scope;
    scope.dateFrom = json::optionalString(object, "dateFrom");
    scope.dateTo = json::optionalString(object, "dateTo");
    scope.lastN = json::optionalInt(object, "lastN");
    scope.participant = json::optionalString(object, "participant");
    // An empty array becomes an empty set, which admits nothing, while a missing one leaves the
    // IDs unlimited. Repeated IDs fall together.
    if (auto ids = json::optionalStringArray(object, "meetingIDs")) {
        scope.meetingIDs = std::set<std::string>(ids->begin(), ids->end());
    }
    if (const Json* speaker = json::member(object, "speaker")) scope.speaker = SpeakerFilter::fromJson(*speaker);
    scope.folder = json::optionalString(object, "folder");
    return scope;
}

} // namespace ostrel
