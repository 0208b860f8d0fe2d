// The JSON family of the transcript import: lifelog exports, the segment
// lists of meeting tools (with the tool told apart by its speaker keys) and
// JSON transcripts of any other shape that hold a list of speech segments.
#include "OstrelMarkdownKit/TranscriptImport.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "OstrelPlatform/Json.h"
#include "OstrelPlatform/Text.h"
#include "OstrelPlatform/Time.h"
#include "TranscriptImport_internal.h"

namespace ostrel {

namespace text = platform::text;
using platform::Json;
using Turn = TranscriptImport::Turn;
using Format = TranscriptImport::Format;
using ParsedMeeting = TranscriptImport::ParsedMeeting;

namespace {

// Order is preference: segmentArray takes the first key whose list holds at least one object.
// "transcript" is also a container key, since the name may hold the list itself or an object
// around it: {"transcript": [...]} is read here, {"transcript": {"segments": [...]}} one level
// down.
constexpr std::string_view segmentKeys[] = {"transcript", "sentences", "segments", "utterances", "turns", "messages"};
constexpr std::string_view containerKeys[] = {"data", "transcript", "result", "meeting", "recording"};
constexpr std::string_view segmentTextKeys[] = {"text", "content", "raw_text"};
constexpr std::string_view containerTitleKeys[] = {"title", "name", "meeting_title"};
// Tried in this order by dateOf, on the object that holds the segments and then on single
// segments. A key whose value yields no day gives way to the next.
constexpr std::string_view dateKeys[] = {"startTime",  "start_time", "recording_start_time", "scheduled_start_time",
                                         "created_at", "createdAt",  "meeting_date",         "date",
                                         "created",    "start"};

// Typed lookups: each fails (nullptr) when the key is missing or holds another kind.
const Json* find(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The pointer leads into the parsed document and is good only as long as that document lives; the
// same holds for the other lookups that return pointers.
const std::string* textAt(const Json& object, std::string_view key) {
    const Json* value = find(object, key);
    return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

const Json* listAt(const Json& object, std::string_view key) {
    const Json* value = find(object, key);
    return value != nullptr && value->is_array() ? value : nullptr;
}

const Json* objectAt(const Json& object, std::string_view key) {
    const Json* value = find(object, key);
    return value != nullptr && value->is_object() ? value : nullptr;
}

// The reader this format was first read with delivers true and false as
// numbers, and they count as numbers.
std::optional<double> numberAt(const Json& object, std::string_view key) {
    const Json* value = find(object, key);
    if (value == nullptr) return std::nullopt;
    // A "timestamp" of true thus counts as a number in speakerOf, while dateOf turns it down
    // because 1.0 is below its lower bound.
    if (value->is_boolean()) return value->get<bool>() ? 1.0 : 0.0;
    if (value->is_number()) return value->get<double>();
    return std::nullopt;
}

// True for a key of any kind, null included: {"startTime": null} has the key, though textAt and
// numberAt find nothing there.
bool hasKey(const Json& object, std::string_view key) { return find(object, key) != nullptr; }

// Every element an object, or nullopt.
std::optional<std::vector<const Json*>> listOfObjects(const Json& list) {
    // An empty list gives an empty vector, not nullopt, so an empty "lifelogs" list is still
    // recognised as a lifelog export.
    std::vector<const Json*> out;
    out.reserve(list.size());
    for (const Json& element : list) {
        if (!element.is_object()) return std::nullopt;
        out.push_back(&element);
    }
    return out;
}

// The elements that are objects; the others are skipped.
std::vector<const Json*> objectsOf(const Json& list) {
    std::vector<const Json*> out;
    for (const Json& element : list) {
        if (element.is_object()) out.push_back(&element);
    }
    return out;
}

std::string trimmedAll(std::string_view s) { return std::string(text::trimWhitespaceAndNewlines(s)); }

bool isBlank(std::string_view s) { return text::trimBlanks(s).empty(); }

// A "contents" list is enough by itself, even an empty one. Without it, "markdown" must be a
// string, but "startTime" may be of any kind.
bool isLifelog(const Json& object) {
    if (listAt(object, "contents") != nullptr) return true;
    return textAt(object, "markdown") != nullptr && hasKey(object, "startTime");
}

// Depth-first, each node before its children. An explicit stack keeps a
// deeply nested export from exhausting the call stack.
void walkContents(const Json& contents, std::vector<Turn>& turns) {
    // Each entry is a list and the index of its next element, so a parent list resumes where it
    // stopped once its children are done.
    std::vector<std::pair<const Json*, size_t>> stack;
    stack.emplace_back(&contents, 0);
    while (!stack.empty()) {
        auto& [list, index] = stack.back();
        if (index >= list->size()) {
            stack.pop_back();
            continue;
        }
        // The index moves on before anything is pushed: emplace_back below may reallocate the
        // stack, after which list and index dangle. The node itself lies in the document and stays
        // valid.
        const Json& node = (*list)[index++];
        if (!node.is_object()) continue;
        const std::string* typeText = textAt(node, "type");
        std::string_view type = typeText != nullptr ? std::string_view(*typeText) : std::string_view();
        const std::string* contentText = textAt(node, "content");
        std::string speech = contentText != nullptr ? trimmedAll(*contentText) : std::string();
        bool namesSpeaker = hasKey(node, "speakerName") || hasKey(node, "speakerIdentifier");
        // A blockquote is speech even without a speaker; any other node needs a speaker key and
        // must not be a heading. A "heading2" with a speakerName adds no turn, but its children
        // are still visited.
        bool isSpeech =
            !speech.empty() && (type == "blockquote" || (namesSpeaker && !text::startsWith(type, "heading")));
        if (isSpeech) {
            std::string speaker = "Speaker 1";
            const std::string* identifier = textAt(node, "speakerIdentifier");
            // The identifier "user" wins over any speakerName. A node without a usable name falls
            // back to "Speaker 1" and does not inherit the speaker before it, unlike a segment in
            // meetingFrom.
            if (identifier != nullptr && *identifier == "user") {
                speaker = "Me";
            } else if (const std::string* name = textAt(node, "speakerName")) {
                speaker = isBlank(*name) ? std::string("Speaker 1") : TranscriptImport::normalizeSpeaker(*name);
            }
            TranscriptImport::append(turns, speaker, speech);
        }
        // Pushed on top, the children are read before the node's next sibling: for A with child B,
        // followed by C, the order is A, B, C.
        if (const Json* children = listAt(node, "children")) stack.emplace_back(children, 0);
    }
}

// The structured contents come first; the markdown text is parsed only when they give no turns.
// Even then it fills only a title or date that the JSON fields left open.
ParsedMeeting lifelog(const Json& object) {
    ParsedMeeting meeting;
    if (const Json* contents = listAt(object, "contents")) walkContents(*contents, meeting.turns);
    if (const std::string* title = textAt(object, "title")) meeting.title = std::string(text::trimBlanks(*title));
    if (const std::string* start = textAt(object, "startTime")) meeting.date = import_detail::firstIsoDay(*start);
    if (meeting.turns.empty()) {
        if (const std::string* markdown = textAt(object, "markdown")) {
            TranscriptImport::MarkdownExport parsed =
                TranscriptImport::parseMarkdownExport(text::normalizeCRLF(*markdown));
            meeting.turns = std::move(parsed.turns);
            if (!meeting.title || meeting.title->empty()) {
                if (parsed.title) meeting.title = parsed.title;
            }
            if (!meeting.date) meeting.date = parsed.date;
        }
    }
    // A title of blanks was trimmed to an empty string above. It is cleared only here, after the
    // markdown title had its chance, so a meeting has either a real title or none.
    if (meeting.title && meeting.title->empty()) meeting.title.reset();
    meeting.format = Format::limitlessLifelog;
    return meeting;
}

// Returns the segments with the object that directly holds them, which is where meetingFrom looks
// for title and date. Every segment key of one level is tried before a container is opened. All
// pointers lead into the caller's document.
std::optional<std::pair<std::vector<const Json*>, const Json*>> segmentArray(const Json& object, int depth) {
    for (std::string_view key : segmentKeys) {
        if (const Json* list = listAt(object, key)) {
            std::vector<const Json*> segments = objectsOf(*list);
            // A list without objects does not end the search: with {"transcript": ["a"],
            // "segments": [{"text": "b"}]} the segments are used.
            if (!segments.empty()) return std::make_pair(std::move(segments), &object);
        }
    }
    // The top object has depth 0, so lists are found up to three containers down:
    // data.result.meeting.segments is reached at depth 3, but no container inside that meeting is
    // opened.
    if (depth > 2) return std::nullopt;
    for (std::string_view key : containerKeys) {
        if (const Json* inner = objectAt(object, key)) {
            if (auto found = segmentArray(*inner, depth + 1)) return found;
        }
    }
    return std::nullopt;
}

// A blank name becomes nullopt, which lets callers try another key or keep the previous speaker.
std::optional<std::string> named(std::string_view value) {
    std::string_view trimmed = text::trimBlanks(value);
    if (trimmed.empty()) return std::nullopt;
    return TranscriptImport::normalizeSpeaker(trimmed);
}

// What a segment says about its speaker: a name and the tool whose keys it uses.
struct Speaker {
    // Empty when the segment names nobody; meetingFrom then carries the last speaker on.
    std::optional<std::string> name;
    // Empty when the keys point to no particular tool.
    std::optional<Format> format;
};

// The tests run from the most telling key to the least, and the first that matches returns, so
// their order decides both name and format.
Speaker speakerOf(const Json& segment) {
    // The key alone settles the format, even when its value is blank and no name results. The same
    // goes for "display_name" below.
    if (const std::string* name = textAt(segment, "speaker_name")) return Speaker{named(*name), Format::firefliesJSON};
    if (const Json* speaker = objectAt(segment, "speaker")) {
        if (const std::string* display = textAt(*speaker, "display_name")) {
            return Speaker{named(*display), Format::fathomJSON};
        }
        if (const std::string* name = textAt(*speaker, "name")) {
            // A blank name falls through to the label, attribution and source tests.
            if (auto n = named(*name)) {
                bool granola = hasKey(*speaker, "attribution") || hasKey(*speaker, "diarization_label") ||
                               hasKey(*speaker, "source");
                // A plain "name" does not tell the tool; one of the neighbouring keys must be
                // present too.
                return Speaker{n, granola ? std::optional<Format>(Format::granolaJSON) : std::nullopt};
            }
        }
        if (const std::string* label = textAt(*speaker, "diarization_label")) {
            if (auto n = named(*label)) return Speaker{n, Format::granolaJSON};
        }
        if (const std::string* attribution = textAt(*speaker, "attribution")) {
            std::string lower = text::lowercased(*attribution);
            if (lower == "me") return Speaker{"Me", Format::granolaJSON};
            if (lower == "them") return Speaker{"Them", Format::granolaJSON};
        }
        if (hasKey(*speaker, "source")) {
            const std::string* source = textAt(*speaker, "source");
            // A source that is no string gives neither name nor format. Within a speaker object,
            // any string other than "microphone" means the other side.
            if (source == nullptr) return Speaker{};
            if (text::lowercased(*source) == "microphone") return Speaker{"Me", Format::granolaJSON};
            return Speaker{"Them", Format::granolaJSON};
        }
        // A speaker object ends the search here: a "source" on the segment itself is read only
        // when "speaker" is no object.
        return Speaker{};
    }
    if (const std::string* name = textAt(segment, "speaker")) {
        // A numeric timestamp marks the tool: {"speaker": "Ana", "timestamp": 12.5} gets the
        // format, while "timestamp": "00:12" leaves it open.
        bool circleback = numberAt(segment, "timestamp").has_value();
        return Speaker{named(*name), circleback ? std::optional<Format>(Format::circlebackJSON) : std::nullopt};
    }
    if (const std::string* source = textAt(segment, "source")) {
        // Stricter than the source inside a speaker object: an unknown value here names nobody.
        std::string lower = text::lowercased(*source);
        if (lower == "microphone") return Speaker{"Me", Format::granolaJSON};
        if (lower == "system" || lower == "speaker") return Speaker{"Them", Format::granolaJSON};
    }
    return Speaker{};
}

// The day of the machine's zone, as the fallback day of a file's
// modification: a call at 19:30 in Los Angeles is one of that day, not of
// the next day in UTC. Read when a number asks for it, which few exports do.
std::string localDay(double seconds) {
    platform::DateComponents parts = platform::Calendar::current().components(platform::Instant{seconds});
    char buffer[32];
    // Four digits are the minimum width, not a limit. The six-digit years that dateOf lets through
    // still fit the buffer.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", parts.year, parts.month, parts.day);
    return buffer;
}

std::optional<std::string> dateOf(const Json& object) {
    for (std::string_view key : dateKeys) {
        if (const std::string* value = textAt(object, key)) {
            if (auto day = import_detail::firstIsoDay(*value)) return day;
            // A string without a day is no number either, so the next key is tried.
            continue;
        }
        if (auto number = numberAt(object, key)) {
            // The lower bound keeps offsets from passing as dates: a segment's "start": 12.5 is
            // skipped.
            double v = *number;
            // Beyond some 300,000 years no calendar day is meaningful, and
            // the calendar's range ends not much further.
            if (!(v > 1e9) || !std::isfinite(v)) continue;
            // Large values are taken as milliseconds: 1700000000 stays as it is, and 1700000000000
            // is divided down to the same second.
            double seconds = v > 1e11 ? v / 1000.0 : v;
            if (seconds > 1e13) continue;
            return localDay(seconds);
        }
    }
    return std::nullopt;
}

ParsedMeeting meetingFrom(const std::vector<const Json*>& segments, const Json& container) {
    ParsedMeeting meeting;
    // Carried from segment to segment: with speakers Ana, none, Ben, the second text goes to Ana.
    // Before any name appears, "Speaker 1" stands in.
    std::string lastSpeaker = "Speaker 1";
    for (const Json* segment : segments) {
        std::string said;
        for (std::string_view key : segmentTextKeys) {
            if (const std::string* value = textAt(*segment, key)) {
                said = *value;
                // The first key that holds a string decides, even if that string turns out blank.
                break;
            }
        }
        said = trimmedAll(said);
        // Skipped before speakerOf runs, so a segment without text changes neither the current
        // speaker nor the format.
        if (said.empty()) continue;
        Speaker speaker = speakerOf(*segment);
        // The first segment that tells a tool sets the format for the whole meeting; later ones do
        // not override it.
        if (speaker.format && !meeting.format) meeting.format = speaker.format;
        if (speaker.name) lastSpeaker = *speaker.name;
        TranscriptImport::append(meeting.turns, lastSpeaker, said);
    }
    for (std::string_view key : containerTitleKeys) {
        if (const std::string* title = textAt(container, key)) {
            if (!isBlank(*title)) meeting.title = *title;
            break;
        }
    }
    meeting.date = dateOf(container);
    // Only when the container has no date are the segments asked, in list order, and the first day
    // found is kept.
    if (!meeting.date) {
        for (const Json* segment : segments) {
            if ((meeting.date = dateOf(*segment))) break;
        }
    }
    if (!meeting.format) meeting.format = Format::genericJSON;
    return meeting;
}

} // namespace

bool TranscriptImport::looksLikeTranscriptJSON(std::string_view source) {
    std::string_view trimmed = text::trimWhitespaceAndNewlines(source);
    if (trimmed.empty() || (trimmed.front() != '{' && trimmed.front() != '[')) return false;
    // Runs the whole parser, so the test and the import cannot disagree, at the price of parsing
    // twice when both are called. A meeting counts here even if it has no turns.
    return !parseJSONExport(trimmed).empty();
}

std::vector<ParsedMeeting> TranscriptImport::parseJSONExport(std::string_view source) {
    std::vector<ParsedMeeting> meetings;
    std::string_view trimmed = text::trimWhitespaceAndNewlines(source);
    // The empty test must come first, as front() needs a character. Bare strings and numbers are
    // turned away before the JSON parser runs.
    if (trimmed.empty() || (trimmed.front() != '{' && trimmed.front() != '[')) return meetings;
    std::optional<Json> parsed = platform::tryParseJson(trimmed);
    if (!parsed) return meetings;
    const Json& top = *parsed;

    if (top.is_object()) {
        const Json* lifelogs = nullptr;
        if (const Json* data = objectAt(top, "data")) {
            // One element that is no object disqualifies the list, and the later shapes are tried.
            // The loop below can therefore hand each element to lifelog unchecked.
            if (const Json* list = listAt(*data, "lifelogs"); list != nullptr && listOfObjects(*list)) lifelogs = list;
        }
        if (lifelogs == nullptr) {
            if (const Json* list = listAt(top, "lifelogs"); list != nullptr && listOfObjects(*list)) lifelogs = list;
        }
        if (lifelogs != nullptr) {
            for (const Json& element : *lifelogs) meetings.push_back(lifelog(element));
            return meetings;
        }
        // Tested before the segment search, so an object with a "contents" list is read as a
        // lifelog even if it also has a "segments" list.
        if (isLifelog(top)) {
            meetings.push_back(lifelog(top));
            return meetings;
        }
        if (auto found = segmentArray(top, 0)) meetings.push_back(meetingFrom(found->first, *found->second));
        return meetings;
    }
    if (top.is_array()) {
        std::vector<const Json*> objects = objectsOf(top);
        if (objects.empty()) return meetings;
        bool allLifelogs = true;
        for (const Json* object : objects) {
            // A single object of another shape turns the whole array into the segments of one
            // meeting; otherwise each object is a meeting of its own.
            if (!isLifelog(*object)) {
                allLifelogs = false;
                break;
            }
        }
        if (allLifelogs) {
            for (const Json* object : objects) meetings.push_back(lifelog(*object));
        } else {
            // A bare array has no surrounding object, so an empty one stands in: the meeting gets
            // no title, and its date can come only from the segments.
            meetings.push_back(meetingFrom(objects, Json::object()));
        }
    }
    return meetings;
}

} // namespace ostrel
