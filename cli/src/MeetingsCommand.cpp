// meetings list / get / update-notes. The database is never created here:
// a missing file is reported, and only update-notes writes, one column.
#include "OstrelCLI/MeetingsCommand.h"

#include "OstrelCore/MeetingListRows.h"
#include "OstrelCore/SupportPaths.h"
#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/Text.h"
#include "StoreCommands_internal.h"

namespace ostrel {

using platform::ArgumentDefinition;
using platform::Json;
using platform::ParsedArguments;
using ValueType = ArgumentDefinition::ValueType;

namespace {

// These names go out with the results, so a caller that reads the output by command name depends
// on their exact text.
const char* const listCommand = "ostrel-cli meetings list";
const char* const getCommand = "ostrel-cli meetings get";
const char* const updateCommand = "ostrel-cli meetings update-notes";

// Shared by get and update-notes, so an unknown id is reported alike by both.
CLIError meetingNotFound(int64_t id) { return store_commands::notFoundById("meeting", "meetings", id); }

// The helper supplies the store and the limit; the lambda only has to turn the recent meetings
// into rows.
void runList(const ParsedArguments& parsed, const CLIContext& context, CommandIO& io) {
    store_commands::emitRecentList(parsed, context, io, listCommand, [&parsed](DictationStore& store, int64_t limit) {
        // Only the shown columns, kept as printed text: a long list must copy
        // neither every transcript nor a tree of every row.
        JsonArrayText rows;
        // Without --folder-id the optional is passed on unset, which leaves the list unrestricted.
        MeetingListRows::forEachRecent(
            store, limit, parsed.optionalInteger("folder-id"), [&rows](const MeetingListRow& row) {
                // Each row is written straight into the list's text, so no Json value is built for
                // the row as a whole.
                rows.appendWritten([&row](std::string& out) { MeetingsCommand::writeListRow(out, row); });
            });
        return rows;
    });
}

// An id with no record throws before anything is emitted.
void runGet(const ParsedArguments& parsed, const CLIContext& context, CommandIO& io) {
    DictationStore store = store_commands::openExisting(context);
    int64_t id = parsed.integer("id");
    auto record = store.meeting(id);
    if (!record) throw meetingNotFound(id);
    emitSuccess(io, getCommand, MeetingsCommand::detailPayload(*record), context.databaseURL);
}

// `path` as typed, read whole; a pipe the user names is read to its end, like --stdin.
std::string readNotesFile(const std::string& path) {
    platform::FileRead read = platform::files().readUTF8OrPipe(path, platform::readBound::namedText);
    // Copied at once, since the calls that follow may overwrite errno and the unreadable case
    // needs it to tell a timeout apart.
    const int error = errno;
    // For messages only: a path may hold bytes that are not UTF-8, while the error object still
    // gets the path as typed.
    const std::string shown = platform::text::repairUTF8(path);
    switch (read.status) {
        case platform::FileRead::Status::ok: return read.contents;
        case platform::FileRead::Status::missing:
            throw platform::FileError(path, ENOENT, "The file '" + shown + "' does not exist.");
        case platform::FileRead::Status::invalidUTF8:
            throw platform::FileError(path, EILSEQ, "The file '" + shown + "' is not valid UTF-8 text.");
        case platform::FileRead::Status::unreadable:
            // Only a timeout gets its own message here; any other unreadable result leaves the
            // switch for the general error below.
            if (error == ETIMEDOUT)
                throw platform::FileError(path, ETIMEDOUT,
                                          "No program wrote to the pipe '" + shown + "' within 5 seconds.");
            break;
    }
    // Reported as EIO whatever errno held.
    throw platform::FileError(path, EIO, "The file '" + shown + "' could not be read.");
}

// The order matters: the meeting is looked up, the new body is read and checked in full, and only
// then is the store written. A failure in any of the earlier steps leaves the old notes in place.
void runUpdateNotes(const ParsedArguments& parsed, const CLIContext& context, CommandIO& io) {
    DictationStore store = store_commands::openExisting(context);
    int64_t id = parsed.integer("id");
    // Done before the input is read, so an unknown id fails without draining standard input or
    // waiting on a pipe.
    if (!store.meeting(id)) throw meetingNotFound(id);

    std::string body;
    // validateNotesSource lets through exactly one source, so the else branch means that --file
    // was given.
    if (parsed.flag("stdin")) {
        // Refused as --file refuses the same bytes: stored repaired, they
        // would not be the notes the caller gave.
        std::optional<std::string> given =
            io.readStandardInput ? io.readStandardInput(platform::readBound::namedText) : std::string();
        // Bounded as a notes file the user names is bounded.
        if (!given) throw platform::FileError("-", EFBIG, "Standard input could not be read.");
        // When the context has no standard input reader, the body is empty here and is refused by
        // the blank check further down.
        body = std::move(*given);
        if (!platform::text::isValidUTF8(body))
            throw platform::FileError("-", EILSEQ, "Standard input is not valid UTF-8 text.");
    } else {
        // Dereferenced without a test because the validator has already required --file whenever
        // --stdin is absent.
        body = readNotesFile(*givenString(parsed, io, "file"));
    }
    // Trimming serves the test only. A body of blank lines is refused, but " hi\n" is stored with
    // its space and newline.
    if (platform::text::trimWhitespaceAndNewlines(body).empty()) {
        throw CLIError::invalidInput("Meeting notes cannot be empty.",
                                     "Provide a non-empty markdown or plain text notes body.");
    }
    store.updateMeetingNotes(id, body);
    // Posted after the write, so a listener that reads the store again finds the new notes, and
    // before the reload, so it goes out even if the reload fails.
    OstrelNotifications::postDataDidChange();
    // Read back so that the output shows the stored record, not the body that was passed in. The
    // meeting may be gone by now, hence the second check.
    auto reloaded = store.meeting(id);
    if (!reloaded) throw CLIError::databaseError("The meeting was updated but could not be reloaded.");
    emitSuccess(io, updateCommand, MeetingsCommand::detailPayload(*reloaded), context.databaseURL);
}

void validateNotesSource(const ParsedArguments& parsed) {
    // Comparing the two booleans catches both mistakes at once: they are equal when both sources
    // are given and when neither is.
    if (parsed.flag("stdin") == parsed.has("file")) {
        throw platform::ArgumentValidationError("Use exactly one of --stdin or --file.");
    }
}

} // namespace

// Narrows the full record to the list's columns, so the overload below is the one place that sets
// these keys for Json output.
Json MeetingsCommand::listRow(const MeetingRecord& record) {
    return listRow(MeetingListRow{record.id, record.title, record.startTime, record.durationSeconds, record.wordCount,
                                  record.folderID, record.notesState()});
}

// An unset folder leaves the key out and is not written as null; writeListRow has to make the same
// choice.
Json MeetingsCommand::listRow(const MeetingListRow& meeting) {
    Json row = Json::object();
    row["id"] = meeting.id;
    row["title"] = meeting.title;
    row["startTime"] = meeting.startTime;
    row["durationSeconds"] = meeting.durationSeconds;
    row["wordCount"] = meeting.wordCount;
    if (meeting.folderID) row["folderID"] = *meeting.folderID;
    row["notesState"] = std::string(rawValue(meeting.notesState));
    return row;
}

// Produces the text of one listRow object without building it. A key added to listRow must be
// added here too, at its sorted place, or the list and the detail output will differ.
void MeetingsCommand::writeListRow(std::string& out, const MeetingListRow& meeting) {
    // Keys in the writer's sorted order; numbers and strings through its own
    // formatting and escaping, so the text cannot drift from listRow's.
    const platform::JsonWriteOptions escaped{false, true, true};
    // Each key writes the separator before itself: the first opens the object, the later ones end
    // the previous line with a comma. An id of 7 after another key comes out as a comma, a new
    // line, two spaces and "id" : 7. Names are appended unescaped, so they must be plain literals.
    const auto key = [&out](std::string_view name, bool first = false) {
        out.append(first ? "{\n  \"" : ",\n  \"").append(name).append("\" : ");
    };
    // Sorts first and is present in every row, so it can open the object unconditionally.
    key("durationSeconds", true);
    out += platform::formatJsonDouble(meeting.durationSeconds);
    // Being optional in the middle is harmless, because the next key brings its own comma.
    if (meeting.folderID) {
        key("folderID");
        out += std::to_string(*meeting.folderID);
    }
    key("id");
    out += std::to_string(meeting.id);
    key("notesState");
    // Strings go through the JSON writer, which adds the quotes and escapes what a title may
    // contain.
    out += platform::writeJson(Json(std::string(rawValue(meeting.notesState))), escaped);
    key("startTime");
    out += platform::writeJson(Json(meeting.startTime), escaped);
    key("title");
    out += platform::writeJson(Json(meeting.title), escaped);
    key("wordCount");
    out += std::to_string(meeting.wordCount);
    out += "\n}";
}

// Starts from the list row, so a detail record holds the same columns plus the transcript and
// notes. The calendar and audio keys appear only when set. Both get and update-notes print this
// shape.
Json MeetingsCommand::detailPayload(const MeetingRecord& record) {
    Json payload = listRow(record);
    payload["rawTranscript"] = record.rawTranscript;
    payload["formattedNotes"] = record.formattedNotes;
    if (record.calendarEventID) payload["calendarEventID"] = *record.calendarEventID;
    if (record.micAudioPath) payload["micAudioPath"] = *record.micAudioPath;
    if (record.systemAudioPath) payload["systemAudioPath"] = *record.systemAudioPath;
    return payload;
}

// The limit defaults to 10, while folder-id has no default and so stays absent unless typed.
// update-notes must keep its validator, since its handler relies on exactly one source being
// given.
CommandNode MeetingsCommand::node() {
    return groupCommand(
        "meetings", "Inspect and update Ostrel meetings.",
        {
            leafCommand("list", "List recent meetings.",
                        {ArgumentDefinition::option("limit", "n", "Maximum number of meetings to return.",
                                                    ValueType::integer, "10"),
                         ArgumentDefinition::option("folder-id", "id", "Restrict results to a specific folder ID.",
                                                    ValueType::integer)},
                        runList),
            leafCommand("get", "Return a full meeting record.",
                        {ArgumentDefinition::positional("id", "id", "Meeting ID", ValueType::integer)}, runGet),
            leafCommand(
                "update-notes", "Replace stored meeting notes only.",
                {ArgumentDefinition::positional("id", "id", "Meeting ID", ValueType::integer),
                 ArgumentDefinition::flag("stdin", "Read the new notes body from stdin."),
                 ArgumentDefinition::option("file", "path", "Read the new notes body from a file.").completingPaths()},
                runUpdateNotes, validateNotesSource),
        });
}

} // namespace ostrel
