// Seeded exports of the thirteen import formats, each with the turns a
// faithful import reads back from it: ordinary exports as tools write them,
// and exports that carry the shapes a careless reader loses text on (a title
// with a comma and the word "transcript", an arrow in speech, a title with a
// time, a speech line beginning with "#", "<" and ">" in speech, names with
// an apostrophe, a full stop, a comma or a bracketed role, a caption header,
// UTF-16 without a byte-order mark, lone carriage returns, an impossible day,
// an epoch time near midnight). The import tests convert them and compare.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "OstrelPlatform/Text.h"
#include "TestSupport.h"

namespace ostrel::testing {

struct ExpectedTurn {
    std::string speaker;
    std::string text;
    // Compares both members exactly, which lets a test compare whole lists of turns with one
    // check.
    bool operator==(const ExpectedTurn&) const = default;
};

struct ExpectedMeeting {
    std::vector<ExpectedTurn> turns;
    // Checked only when set.
    std::optional<std::string> date;
};

// One export together with the answer key for it. The builders below make the text and the
// expected meetings from the same pieces, so the two agree by construction.
struct GeneratedExport {
    std::string id;       // "webVTT-007", "names-plain-002"
    std::string fault;    // empty for an ordinary export
    std::string filename; // with the format's extension
    std::string text;
    // Empty: the export must be refused (it is not text).
    std::vector<ExpectedMeeting> meetings;
    // The zone an epoch time is read in.
    std::string timeZone = "UTC";
};

namespace import_exports {

// Built once and shared by reference. "Me" and names with a hyphen or an accented letter are among
// them, so ordinary exports cover those too.
inline const std::vector<std::string>& ordinaryNames() {
    static const std::vector<std::string> names = {
        "Priya Raman", "Marcus Chen",    "Ann",          "Bob Lee", "Dana Whitfield", "Tomás Ortega", "Lena Fischer",
        "Omar Haddad", "Kenji Watanabe", "Rosa Delgado", "Me",      "Jean-Luc",
    };
    return names;
}

// Names that a label reader refused although they are people's names.
inline const std::vector<std::string>& hardNames() {
    // The two apostrophes differ: "O'Brien" has the straight one and "O’Neil" the typographic one.
    // "Smith, John" can go into a CSV export because the transcript cell is quoted.
    static const std::vector<std::string> names = {
        "Seán O'Brien", "Dr. Smith", "Smith, John", "Bob (guest)", "Mary O’Neil", "J. R. Ewing", "Ann Lee (Host)",
    };
    return names;
}

// Holds accented words and bare numbers, but no quotes, colons, angle brackets or "#". Ordinary
// speech therefore cannot look like a label or markup, and can be put into JSON and quoted CSV
// cells without escaping. A new word must keep to that.
inline const std::vector<std::string>& words() {
    static const std::vector<std::string> list = {
        "the",    "launch", "slipped", "budget",   "we",       "should",  "ship",   "on",    "Friday", "pricing",
        "page",   "looks",  "good",    "customer", "asked",    "about",   "export", "again", "I",      "will",
        "send",   "notes",  "after",   "lunch",    "numbers",  "doubled", "last",   "week",  "café",   "naïve",
        "sounds", "fine",   "okay",    "maybe",    "tomorrow", "review",  "draft",  "3",     "42",     "onboarding",
    };
    return list;
}

// The list must not be empty. Each call draws one number, so adding a call anywhere changes
// everything generated after it from the same generator.
inline std::string pick(XorShift& rng, const std::vector<std::string>& from) { return from[rng(from.size())]; }

// Three to ten words, with a comma in place of about one space in six, closed by a question mark
// or a full stop.
inline std::string sentence(XorShift& rng) {
    std::string out;
    const size_t count = 3 + rng(8);
    for (size_t i = 0; i < count; ++i) {
        std::string word = pick(rng, words());
        // Only a plain ASCII letter is capitalised. A sentence that starts with "42" stays as it
        // is, and no byte of an accented letter is touched.
        if (i == 0 && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 'a' + 'A');
        if (i > 0) out += rng(6) == 0 ? ", " : " ";
        out += word;
    }
    out += rng(4) == 0 ? "?" : ".";
    return out;
}

// One speaker's piece: one to three lines of speech.
struct Piece {
    // Written into the export as it stands; `expectedTurns` decides which name should come back.
    std::string speaker;
    std::vector<std::string> lines;
};

// Draws a small cast first, then gives each piece to one of its members. The cast may hold the
// same name twice and neighbouring pieces may share a speaker, so runs that an import has to merge
// come up by themselves.
inline std::vector<Piece> pieces(XorShift& rng, const std::vector<std::string>& names, size_t count) {
    std::vector<Piece> out;
    std::vector<std::string> cast;
    // Two to four picks, which may be fewer different people.
    const size_t people = 2 + rng(3);
    for (size_t i = 0; i < people; ++i) cast.push_back(pick(rng, names));
    for (size_t i = 0; i < count; ++i) {
        Piece piece{cast[rng(cast.size())], {}};
        // Three pieces in four have one line; the others have one to three.
        const size_t lines = 1 + (rng(4) == 0 ? rng(3) : 0);
        for (size_t l = 0; l < lines; ++l) piece.lines.push_back(sentence(rng));
        out.push_back(std::move(piece));
    }
    return out;
}

inline std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    // The space goes in front of a line only once there is text, so the result has none at either
    // end.
    for (const auto& line : lines) out += (out.empty() ? "" : " ") + line;
    return out;
}

// One turn per run of one speaker; `merge` false keeps every line a turn.
inline std::vector<ExpectedTurn> expectedTurns(const std::vector<Piece>& list, bool merge = true) {
    std::vector<ExpectedTurn> turns;
    for (const Piece& piece : list) {
        // Renamed before the comparison below, so a piece by "You" next to one by "Me" would make
        // a single turn.
        const std::string speaker = piece.speaker == "You" ? "Me" : piece.speaker;
        if (!merge) {
            // Each line repeats the speaker of its piece, and equal neighbours stay apart.
            for (const auto& line : piece.lines) turns.push_back({speaker, line});
            continue;
        }
        // Ann saying "Fine." and then "Good." in the next piece gives one turn, "Fine. Good."; a
        // piece by Bob between them would give three turns.
        if (!turns.empty() && turns.back().speaker == speaker) {
            turns.back().text += " " + joined(piece.lines);
        } else {
            turns.push_back({speaker, joined(piece.lines)});
        }
    }
    return turns;
}

// Pads to at least two digits and cuts nothing: 7 gives "07", 42 gives "42" and 123 gives "123".
inline std::string twoDigits(size_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Second 75 with '.' gives "00:01:15.000". WebVTT takes a full stop before the milliseconds and
// SubRip a comma. The hour stays at 00, so times start over after 3600 seconds, which at three
// seconds a cue means 1200 pieces.
inline std::string cueTime(size_t second, char fraction) {
    return "00:" + twoDigits(second / 60 % 60) + ":" + twoDigits(second % 60) + fraction + "000";
}

// ---- Ordinary exports, one builder per format ---------------------------------------

inline std::string webVTT(XorShift& rng, const std::vector<Piece>& list, const std::string& header = "WEBVTT") {
    std::string out = header + "\n\n";
    // A comment block, which must not turn up in anyone's speech.
    if (rng(2) == 0) out += "NOTE exported by the meeting tool\n\n";
    // Chosen once for the file: either every cue names its speaker in a voice tag or every cue has
    // a "Name: " label.
    const bool voices = rng(3) != 0;
    for (size_t i = 0; i < list.size(); ++i) {
        // A cue identifier is optional in WebVTT, so some cues get a number line and others begin
        // with their times.
        if (rng(3) == 0) out += std::to_string(i + 1) + "\n";
        // Cues start three seconds apart and last two, so they never overlap.
        out += cueTime(i * 3, '.') + " --> " + cueTime(i * 3 + 2, '.') + "\n";
        const Piece& piece = list[i];
        for (size_t l = 0; l < piece.lines.size(); ++l) {
            if (l == 0) out += voices ? "<v " + piece.speaker + ">" : piece.speaker + ": ";
            out += piece.lines[l];
            // The tag opens on the first line and closes on the last, so a cue of several lines is
            // one voice span and the closing mark must not be left in the text.
            if (voices && l + 1 == piece.lines.size()) out += "</v>";
            out += "\n";
        }
        out += "\n";
    }
    return out;
}

// Unlike the WebVTT builder, this one draws no random numbers: every cue has its number and every
// speaker a plain label.
inline std::string subRip(const std::vector<Piece>& list) {
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
        out += std::to_string(i + 1) + "\n";
        out += cueTime(i * 3, ',') + " --> " + cueTime(i * 3 + 2, ',') + "\n";
        for (size_t l = 0; l < list[i].lines.size(); ++l) {
            // Only the first line is labelled; the lines after it belong to the same speaker.
            out += (l == 0 ? list[i].speaker + ": " : "") + list[i].lines[l] + "\n";
        }
        out += "\n";
    }
    return out;
}

inline std::string otter(const std::vector<Piece>& list) {
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
        // The name, two spaces and a minute:second time make the header line of a block. Piece 75
        // gets "1:15".
        out += list[i].speaker + "  " + std::to_string(i / 60) + ":" + twoDigits(i % 60) + "\n";
        for (const auto& line : list[i].lines) out += line + "\n";
        out += "\n";
    }
    return out;
}

// Bold or plain labels, continuation lines, a blank line between turns.
inline std::string speakerLines(XorShift& rng, const std::vector<Piece>& list, bool bold) {
    std::string out;
    for (const Piece& piece : list) {
        for (size_t l = 0; l < piece.lines.size(); ++l) {
            if (l == 0) out += bold ? "**" + piece.speaker + ":** " : piece.speaker + ": ";
            out += piece.lines[l] + "\n";
        }
        // Only about half the turns are followed by a blank line, so the labels, not the blank
        // lines, have to separate the speakers.
        if (rng(2) == 0) out += "\n";
    }
    return out;
}

inline std::string speakerMarkdown(XorShift& rng, const std::vector<Piece>& list, const std::string& title) {
    std::string out;
    // A title comes as front matter, as a heading, or not at all. The front matter puts it in
    // double quotes without escaping, so the title must not contain any.
    switch (rng(3)) {
        case 0: out += "---\ntitle: \"" + title + "\"\ndate: 2024-02-29\n---\n\n"; break;
        case 1: out += "# " + title + "\n\n"; break;
        default: break;
    }
    return out + speakerLines(rng, list, rng(2) == 0);
}

// The line under the heading names the source and is not speech, so it is in no expected turn.
inline std::string granolaMarkdown(XorShift& rng, const std::vector<Piece>& list, const std::string& title) {
    return "# " + title + "\n\nExported from Granola\n\n" + speakerLines(rng, list, true);
}

inline std::string limitlessMarkdown(const std::vector<Piece>& list, const std::string& title) {
    std::string out = "# " + title + "\n\nRecorded with the Limitless pendant.\n\n";
    for (size_t i = 0; i < list.size(); ++i) {
        // The hour runs from 1 to 12: piece 0 gets "1:00 PM", piece 60 "2:00 PM", and piece 720 is
        // back at "1:00 PM".
        const std::string time = std::to_string(1 + i / 60 % 12) + ":" + twoDigits(i % 60) + " PM";
        // Every third piece is a quote line and the rest are list items. A piece is put on a
        // single line here, since each entry carries its own name and time.
        out += (i % 3 == 2 ? "> " : "- ") + list[i].speaker + " (" + time + "): " + joined(list[i].lines) + "\n";
    }
    return out;
}

// `speakerKey` is the raw JSON up to and including the opening quote of the name, and `extra` is
// raw JSON that starts with its own comma. With `"speaker": "` and no extra, a segment reads
// {"speaker": "Ann", "text": "Fine."}. Nothing is escaped, so names and lines must be free of
// double quotes and backslashes.
inline std::string jsonSegments(const std::vector<Piece>& list, const std::string& speakerKey,
                                const std::string& extra) {
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += ",\n";
        out += "    {" + speakerKey + list[i].speaker + "\", \"text\": \"" + joined(list[i].lines) + "\"" + extra + "}";
    }
    return out;
}

// Makes one record for each list of pieces, with the title at the same index, so `titles` must be
// at least as long as `rows`. Titles are written without quotes and must not contain a comma; the
// transcript cell is quoted, so its commas and line breaks belong to the value, but a double quote
// in it would end it early.
inline std::string csvExport(const std::vector<std::vector<Piece>>& rows, const std::vector<std::string>& titles) {
    std::string out = "Title,Created At,Attendees,Transcript\n";
    for (size_t r = 0; r < rows.size(); ++r) {
        // The day runs from 01 to 09 and then starts over, which keeps the single "0" in front of
        // it right.
        out += titles[r] + ",2024-08-0" + std::to_string(1 + r % 9) + " 10:00,\"Ana, Raj\",\"";
        bool first = true;
        for (const Piece& piece : rows[r]) {
            for (size_t l = 0; l < piece.lines.size(); ++l) {
                // `first` lasts across pieces, so there is one line break between any two lines of
                // the cell and none at its start.
                if (!first) out += "\n";
                first = false;
                out += (l == 0 ? piece.speaker + ": " : "") + piece.lines[l];
            }
        }
        out += "\"\n";
    }
    return out;
}

// The speaker of every line that carries no label of its own, as the CSV
// reader keeps it: the last label's.
inline std::vector<ExpectedTurn> csvTurns(const std::vector<Piece>& list) { return expectedTurns(list, false); }

// These names are the ones `ordinary` compares against. A name it does not know gets the generic
// JSON form, so a new format needs a branch there as well as an entry here. All formats draw from
// one generator, so their order also decides what each of them contains.
inline const std::vector<std::string>& formats() {
    static const std::vector<std::string> list = {
        "webVTT",           "srt",        "otterText",     "granolaMarkdown", "limitlessMarkdown", "speakerMarkdown",
        "limitlessLifelog", "fathomJSON", "firefliesJSON", "circlebackJSON",  "granolaJSON",       "granolaCSV",
        "genericJSON",
    };
    return list;
}

// Builds the `n`-th ordinary export of one format. The pieces are drawn before the format is
// looked at, and most branches only choose a file name and render them; the two that change what
// should be read back set their own expected turns.
inline GeneratedExport ordinary(const std::string& format, size_t n, XorShift& rng) {
    GeneratedExport out;
    out.id = format + "-" + std::to_string(n);
    const std::vector<Piece> list = pieces(rng, ordinaryNames(), 3 + rng(9));
    const std::string title = "Weekly sync " + std::to_string(n);
    const std::string stem = "call-" + std::to_string(n);
    // The usual expectation: one meeting, neighbouring pieces of a speaker merged, the date not
    // checked.
    ExpectedMeeting meeting{expectedTurns(list), std::nullopt};
    if (format == "webVTT") {
        out.filename = stem + ".vtt";
        out.text = webVTT(rng, list);
    } else if (format == "srt") {
        out.filename = stem + ".srt";
        out.text = subRip(list);
    } else if (format == "otterText") {
        out.filename = stem + ".txt";
        out.text = otter(list);
    } else if (format == "granolaMarkdown") {
        out.filename = stem + ".md";
        out.text = granolaMarkdown(rng, list, title);
    } else if (format == "limitlessMarkdown") {
        out.filename = stem + ".md";
        out.text = limitlessMarkdown(list, title);
    } else if (format == "speakerMarkdown") {
        // The same kind of content goes under either extension.
        out.filename = stem + (rng(2) == 0 ? ".md" : ".txt");
        out.text = speakerMarkdown(rng, list, title);
    } else if (format == "limitlessLifelog") {
        out.filename = stem + ".json";
        std::string nodes;
        // Each piece becomes a quote node under one heading node that repeats the title; the
        // heading itself is not expected as speech.
        for (size_t i = 0; i < list.size(); ++i) {
            if (i > 0) nodes += ",\n";
            nodes += "{\"type\": \"blockquote\", \"content\": \"" + joined(list[i].lines) + "\", \"speakerName\": \"" +
                     list[i].speaker + "\"}";
        }
        out.text = "{\"data\": {\"lifelogs\": [{\"id\": \"x" + std::to_string(n) + "\", \"title\": \"" + title +
                   "\", \"startTime\": \"2024-06-03T08:15:00-07:00\", \"contents\": [{\"type\": \"heading1\", "
                   "\"content\": \"" +
                   title + "\", \"children\": [" + nodes + "]}]}]}}\n";
    } else if (format == "fathomJSON") {
        out.filename = stem + ".json";
        // The shared segment writer leaves the speaker object open, as in {"speaker":
        // {"display_name": "Ann", "text": "Fine."}, so the replacement further down puts the
        // missing brace after the name: {"speaker": {"display_name": "Ann"}, "text": "Fine."}.
        out.text = "{\"title\": \"" + title +
                   "\", \"recording_start_time\": \"2024-07-16T15:00:12Z\",\n"
                   "  \"transcript\": [\n" +
                   jsonSegments(list, "\"speaker\": {\"display_name\": \"", "") + "\n  ]}\n";
        // The display name closes its object before the text.
        out.text = platform::text::replaceAll(out.text, "\", \"text\"", "\"}, \"text\"");
    } else if (format == "firefliesJSON") {
        out.filename = stem + ".json";
        out.text = "{\"data\": {\"transcript\": {\"title\": \"" + title +
                   "\", \"date\": 1718035200000,\n  \"sentences\": [\n" +
                   jsonSegments(list, "\"speaker_name\": \"", ", \"start_time\": 1.5") + "\n  ]}}}\n";
    } else if (format == "circlebackJSON") {
        out.filename = stem + ".json";
        out.text = "{\"name\": \"" + title + "\", \"createdAt\": \"2024-09-30T13:30:00.000Z\",\n  \"transcript\": [\n" +
                   jsonSegments(list, "\"speaker\": \"", ", \"timestamp\": 3.5") + "\n  ]}\n";
    } else if (format == "granolaJSON") {
        out.filename = stem + ".json";
        // This format tells only which side a segment was heard on, so the names are replaced by
        // "Me" or "Them" in a copy and the expected turns are worked out again from it. Pieces by
        // Ann and then Bob that both fall to "Them" have to come back as one turn.
        std::vector<Piece> sides = list;
        for (size_t i = 0; i < sides.size(); ++i) sides[i].speaker = rng(2) == 0 ? "Me" : "Them";
        meeting.turns = expectedTurns(sides);
        std::string segments;
        for (size_t i = 0; i < sides.size(); ++i) {
            if (i > 0) segments += ",\n";
            // The side is written only as the audio source, never as a name, so the import has to
            // derive the speaker from it.
            segments += "    {\"text\": \"" + joined(sides[i].lines) + "\", \"source\": \"" +
                        (sides[i].speaker == "Me" ? "microphone" : "system") + "\", \"is_final\": true}";
        }
        out.text = "{\"id\": \"not_" + std::to_string(n) + "\", \"title\": \"" + title +
                   "\", \"created_at\": \"2024-10-08T09:00:00.000Z\",\n  \"transcript\": [\n" + segments + "\n  ]}\n";
    } else if (format == "granolaCSV") {
        out.filename = stem + ".csv";
        // Two records in one file, so that each has to become a meeting of its own; the second
        // draws its own pieces.
        std::vector<std::vector<Piece>> rows = {list, pieces(rng, ordinaryNames(), 2 + rng(4))};
        out.text = csvExport(rows, {title, "Follow-up " + std::to_string(n)});
        out.meetings = {{csvTurns(rows[0]), std::nullopt}, {csvTurns(rows[1]), std::nullopt}};
        // Returns here because the common ending would replace both meetings with the single
        // merged one.
        return out;
    } else {
        // Reached for "genericJSON": the keys around the segments differ from those of the named
        // tools above.
        out.filename = stem + ".json";
        out.text = "{\"meeting\": \"" + title + "\", \"utterances\": [\n" +
                   jsonSegments(list, "\"speaker\": \"", ", \"start\": 0.5") + "\n]}\n";
    }
    out.meetings = {meeting};
    return out;
}

// ---- Exports a careless reader loses text on ---------------------------------------

inline std::string utf16WithoutMark(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        // Low byte first, then a zero, so "Hi" becomes the bytes 48 00 69 00. No mark is put in
        // front that would tell a reader the encoding.
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

// Makes one round, in which each export carries one awkward shape. Most start from the same
// pieces; a case that has to change the speech edits its own copy, so the change does not reach
// the cases after it. The expected turns are then taken from the edited copy, so the awkward text
// itself must survive the import.
inline std::vector<GeneratedExport> hard(size_t n, XorShift& rng) {
    std::vector<GeneratedExport> out;
    auto add = [&](std::string fault, std::string filename, std::string text, std::vector<ExpectedMeeting> meetings,
                   std::string zone = "UTC") {
        GeneratedExport e;
        // The id is built before the next line moves `fault` away.
        e.id = fault + "-" + std::to_string(n);
        e.fault = std::move(fault);
        e.filename = std::move(filename);
        e.text = std::move(text);
        e.meetings = std::move(meetings);
        e.timeZone = std::move(zone);
        out.push_back(std::move(e));
    };
    const std::string stem = "hard-" + std::to_string(n);
    const std::vector<Piece> list = pieces(rng, ordinaryNames(), 3 + rng(5));
    // The answer for every case below that alters only what stands around the speech.
    const std::vector<ExpectedTurn> turns = expectedTurns(list);

    // A title with a comma and the word "transcript" above speaker lines.
    add("csvTitle-text", stem + ".txt", "Transcript of call with Acme, Inc.\n\n" + speakerLines(rng, list, true),
        {{turns, std::nullopt}});
    // Here the comma and the word stand in a heading, and the labels are plain instead of bold.
    add("csvTitle-markdown", stem + ".md", "# Weekly sync transcript, 5 March\n\n" + speakerLines(rng, list, false),
        {{turns, std::nullopt}});
    // The extra text follows "WEBVTT" on the header line, where the format allows it, so the file
    // is still read as subtitles.
    add("csvTitle-webVTT", stem + ".vtt", webVTT(rng, list, "WEBVTT - Transcript, auto-generated"),
        {{turns, std::nullopt}});

    // An arrow in speech, no subtitle anywhere.
    {
        std::vector<Piece> arrows = list;
        // The arrow has the same "-->" as a cue's time line but no times around it. It must stay
        // in the text of the turn.
        arrows[rng(arrows.size())].lines.front() += " Step one --> step two.";
        add("arrow", stem + ".txt", speakerLines(rng, arrows, false), {{expectedTurns(arrows), std::nullopt}});
    }
    // A title with a time above plain speaker lines.
    add("otterTitle", stem + ".txt", "Weekly Standup 9:30\n\n" + speakerLines(rng, list, false),
        {{turns, std::nullopt}});
    // A speech line that begins with "#".
    {
        std::vector<Piece> hashes = list;
        Piece& piece = hashes[rng(hashes.size())];
        // Appended as lines of their own, since the "#" matters only at the start of a line. The
        // piece had at least one line already, so the label never stands in front of it.
        piece.lines.push_back("#1 is the pricing page");
        piece.lines.push_back("#2 is onboarding.");
        // The file holds both kinds: "# Review" with a space is a heading and is not expected as
        // speech, while "#1 is" has to be kept.
        add("hashLine", stem + ".md", "# Review\n\n" + speakerLines(rng, hashes, true),
            {{expectedTurns(hashes), std::nullopt}});
    }
    // "<" and ">" in speech, outside subtitle cues.
    {
        std::vector<Piece> angles = list;
        // Replaces the first line. Taken for a tag, everything from "<200ms" to the next ">" would
        // vanish from the turn.
        angles[rng(angles.size())].lines.front() = "We stay <200ms while uptime stays >99.9% this week.";
        add("angles-text", stem + ".txt", speakerLines(rng, angles, false), {{expectedTurns(angles), std::nullopt}});
        std::vector<std::vector<Piece>> rows = {angles};
        // The same speech inside a CSV cell, where each line is expected as a turn of its own.
        add("angles-csv", stem + ".csv", csvExport(rows, {"Latency"}), {{csvTurns(angles), std::nullopt}});
    }
    // Names with an apostrophe, a full stop, a comma or a bracketed role.
    {
        std::vector<std::string> cast = hardNames();
        // One ordinary name joins the hard ones, so a hard name may appear next to a plain one.
        // The cast of a round is only two to four picks, so it takes several rounds to meet them
        // all.
        cast.push_back(pick(rng, ordinaryNames()));
        const std::vector<Piece> named = pieces(rng, cast, 4 + rng(5));
        const std::vector<ExpectedTurn> namedTurns = expectedTurns(named);
        // The same pieces go through four forms. The first three expect merged turns; the CSV form
        // expects one for each line.
        add("names-plain", stem + ".txt", speakerLines(rng, named, false), {{namedTurns, std::nullopt}});
        add("names-bold", stem + ".md", speakerLines(rng, named, true), {{namedTurns, std::nullopt}});
        add("names-srt", stem + ".srt", subRip(named), {{namedTurns, std::nullopt}});
        add("names-csv", stem + ".csv", csvExport({named}, {"Names"}), {{csvTurns(named), std::nullopt}});
    }
    // A plain "Word: text" line under a bold speaker line is that speaker's.
    {
        std::vector<Piece> lists = list;
        Piece& piece = lists[rng(lists.size())];
        // Each of these lines has the form of a plain label. Since the speakers of this file are
        // in bold, "Pros" and "Cons" must not become speakers, and both lines are expected at the
        // end of the piece they were added to.
        piece.lines.push_back("Pros: cheaper hosting.");
        piece.lines.push_back("Cons: slower builds.");
        add("plainUnderBold", stem + ".md", speakerLines(rng, lists, true), {{expectedTurns(lists), std::nullopt}});
    }
    // Caption metadata in the header block, untagged cues below.
    {
        std::vector<Piece> untagged = list;
        // The two header lines also have the form "Word: text" but come before the blank line that
        // closes the header, so they are not expected as speech.
        std::string text = "WEBVTT\nKind: captions\nLanguage: en\n\n";
        std::string said;
        for (size_t i = 0; i < untagged.size(); ++i) {
            // No name is written in any cue, so nothing shows where one speaker ends and the next
            // begins.
            text += cueTime(i * 3, '.') + " --> " + cueTime(i * 3 + 2, '.') + "\n" + joined(untagged[i].lines) + "\n\n";
            said += (said.empty() ? "" : " ") + joined(untagged[i].lines);
        }
        add("captionHeader", stem + ".vtt", text, {{{{"Speaker 1", said}}, std::nullopt}});
    }
    // UTF-16 without a byte-order mark: no text for the import.
    add("utf16", stem + ".txt", utf16WithoutMark(speakerLines(rng, list, false)), {});
    // Mixed line ends: some cues end their lines in a carriage return alone.
    {
        std::string text = "WEBVTT\r\n\r\n";
        for (size_t i = 0; i < list.size(); ++i) {
            // Cues 0, 3, 6 and so on use a lone carriage return, the next ones the pair, the ones
            // after those a line feed.
            const char* end = i % 3 == 0 ? "\r" : i % 3 == 1 ? "\r\n" : "\n";
            // The line end is written once after the times and twice after the speech, the second
            // time for the blank line that ends the cue. In the first cue that blank line is
            // therefore just two carriage returns in a row, and missing it would run the cue into
            // the next.
            text += cueTime(i * 3, '.') + " --> " + cueTime(i * 3 + 2, '.') + end + "<v " + list[i].speaker + ">" +
                    joined(list[i].lines) + end + end;
        }
        add("loneCR", stem + ".vtt", text, {{turns, std::nullopt}});
    }
    // An impossible day in the export: the file's day stands.
    add("impossibleDay", "2024-03-05 " + stem + ".md",
        "---\ntitle: Sync\ndate: 2024-02-31\n---\n\n" + speakerLines(rng, list, true), {{turns, "2024-03-05"}});
    // Seconds since 1970 at 19:30 on 5 March in Los Angeles (03:30 UTC the next day).
    add("epochDay", stem + ".json",
        "{\"data\": {\"transcript\": {\"title\": \"Late call\", \"date\": 1709695800,\n  \"sentences\": [\n" +
            jsonSegments(list, "\"speaker_name\": \"", "") + "\n  ]}}}\n",
        {{turns, "2024-03-05"}}, "America/Los_Angeles");
    return out;
}

} // namespace import_exports

// `perFormat` ordinary exports of each of the thirteen formats, then
// `hardRounds` rounds of the exports that carry the shapes above.
inline std::vector<GeneratedExport> generatedExports(uint64_t seed, size_t perFormat, size_t hardRounds) {
    // One generator runs through the whole list, so the same three arguments give the same
    // exports. A larger `perFormat` also changes the contents of later formats and of the hard
    // rounds, not only their number.
    XorShift rng{seed};
    std::vector<GeneratedExport> out;
    for (const std::string& format : import_exports::formats()) {
        for (size_t n = 0; n < perFormat; ++n) out.push_back(import_exports::ordinary(format, n, rng));
    }
    for (size_t n = 0; n < hardRounds; ++n) {
        // The vector made by this call lives until the loop ends and belongs to nobody else, so
        // its elements can be moved out.
        for (GeneratedExport& e : import_exports::hard(n, rng)) out.push_back(std::move(e));
    }
    return out;
}

} // namespace ostrel::testing
