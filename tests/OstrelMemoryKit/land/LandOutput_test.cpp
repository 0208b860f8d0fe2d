// Land output records: their words, their JSON form, and the decoder's rules
// and their order.
#include "OstrelMemoryKit/Land/LandOutput.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "OstrelPlatform/Json.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {
namespace {

using platform::Json;
using Error = LandOutput::DecodeError;

// A valid output with one of everything; cases change one part of it.
Json validOutput() {
    // The record also sets the optional dates, so a case can break a field without first having to
    // add it. Accepted wording matters as well: the text fields must stay free of commentary
    // phrases, or unrelated cases would fail on that rule.
    return Json::parse(R"({
      "version": 1,
      "summary": "Pricing agreed for the second quarter.",
      "notes": [{"topic": "Pricing", "bullets": ["Tiers stay as they are.", "Discount capped at 10%."]}],
      "decisions": [{"text": "Ship v2", "quote": "let's ship", "speaker": "Mirel"}],
      "open_questions": [{"text": "Who owns QA?", "quote": "who owns QA"}],
      "commitments": [{"direction": "user_owes", "who": "Venna", "who_key": "name:venna", "what": "send the deck",
                       "quote": "I'll send it", "speaker": "Mirel", "due_raw": "by Friday", "due": "2025-03-07",
                       "certainty": "recorded"}],
      "resolutions": [{"id": "c-1a2b3c4d", "status": "renegotiated", "quote": "next month", "new_due": "2025-04-01"}],
      "memory": [{"entity_key": "name:venna", "kind": "person", "fact": "Runs sales", "quote": "I run sales",
                  "certainty": "read"}],
      "unresolved_speakers": ["Speaker 2"],
      "not_sure": ["budget owner"]
    })");
}

// Goes through written text on purpose, so the full decoder runs, with its rules for version,
// notes, dates and commentary. landOutputFromJson is used where just the mapping of fields is
// wanted.
LandOutput decodeJson(const Json& value) { return LandOutput::decode(platform::writeJson(value)); }

// The error decode() throws, or nothing when it accepts.
std::optional<Error> failure(std::string_view bytes) {
    // Catches just the decoder's own error type. An exception of another type, such as one from
    // the JSON layer, leaves this function and fails the test, so these tests also check that such
    // errors are translated.
    try {
        LandOutput::decode(bytes);
        return std::nullopt;
    } catch (const Error& error) {
        return error;
    }
}
std::optional<Error> failureOf(const Json& value) { return failure(platform::writeJson(value)); }

std::string repeat(std::string_view unit, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += unit;
    return out;
}

TEST(LandOutputWordsTest, EveryCaseRoundTripsInDeclarationOrder) {
    // Collects the words of the four enums in one list, so a single comparison checks both
    // spelling and declaration order.
    std::vector<std::string> words;
    for (auto direction : allLandCommitmentDirections()) {
        words.emplace_back(rawValue(direction));
        EXPECT_EQ(landCommitmentDirectionFromRawValue(rawValue(direction)), direction);
    }
    for (auto certainty : allCertainties()) {
        words.emplace_back(rawValue(certainty));
        EXPECT_EQ(certaintyFromRawValue(rawValue(certainty)), certainty);
    }
    for (auto status : allLandResolutionStatuses()) {
        words.emplace_back(rawValue(status));
        EXPECT_EQ(landResolutionStatusFromRawValue(rawValue(status)), status);
    }
    for (auto kind : allLandMemoryFactKinds()) {
        words.emplace_back(rawValue(kind));
        EXPECT_EQ(landMemoryFactKindFromRawValue(rawValue(kind)), kind);
    }
    // "calendar-inferred" has a hyphen while the directions have underscores, so the words can't
    // be derived from the case names by one rule.
    EXPECT_EQ(words, (std::vector<std::string>{"user_owes", "owed_to_user", "other", "recorded", "read",
                                               "calendar-inferred", "done", "renegotiated", "person", "thread"}));
    EXPECT_EQ(allLandCommitmentDirections().front(), CommitmentDirection::userOwes);
    EXPECT_EQ(allCertainties().back(), Certainty::calendarInferred);
}

// Reading neither trims nor ignores case, and it takes the written word rather than the name of
// the enum case. A near match gives nothing instead of a guess.
TEST(LandOutputWordsTest, ReadingIsExact) {
    EXPECT_EQ(landCommitmentDirectionFromRawValue("owes_user"), std::nullopt);
    EXPECT_EQ(landCommitmentDirectionFromRawValue("User_Owes"), std::nullopt);
    EXPECT_EQ(certaintyFromRawValue("calendarInferred"), std::nullopt);
    EXPECT_EQ(certaintyFromRawValue(" read"), std::nullopt);
    EXPECT_EQ(landResolutionStatusFromRawValue("Done"), std::nullopt);
    EXPECT_EQ(landMemoryFactKindFromRawValue("project"), std::nullopt);
    // The JSON form throws for an unknown word where the raw-value form returns nothing.
    EXPECT_THROW(certaintyFromJson(Json("sure")), platform::JsonDecodingError);
    EXPECT_EQ(landCommitmentDirectionFromJson(Json("other")), CommitmentDirection::other);
}

TEST(LandOutputJsonTest, AbsentDatesAreLeftOutAndNotesAlwaysWritten) {
    // Sets a few fields and leaves the rest to their defaults. The commitment's certainty is not
    // set, so the "recorded" expected below is the default.
    const LandOutput output{
        .summary = "s",
        .commitments = {LandCommitment{.direction = CommitmentDirection::owedToUser, .what = "w"}},
        .resolutions = {LandResolution{.id = "c-00000001"}},
    };
    const Json json = toJson(output);
    EXPECT_FALSE(json["commitments"][0].contains("due"));
    EXPECT_FALSE(json["resolutions"][0].contains("new_due"));
    // Empty notes are written as an empty list, although the reader would also accept a missing
    // key.
    EXPECT_EQ(json["notes"], Json::array());
    EXPECT_EQ(json["commitments"][0]["direction"], "owed_to_user");
    EXPECT_EQ(json["commitments"][0]["certainty"], "recorded");
    // The ten keys are the version, the summary and eight lists. They are all written, even when a
    // list is empty.
    EXPECT_EQ(json.size(), 10u);
    EXPECT_EQ(landOutputFromJson(json), output);
    // Re-decoding the written text gives back the same value.
    EXPECT_EQ(LandOutput::decode(platform::writeJson(json)), output);
}

TEST(LandOutputJsonTest, NullAndMissingOptionalsReadAsAbsent) {
    Json json = validOutput();
    json["commitments"][0]["due"] = nullptr;
    json["resolutions"][0].erase("new_due");
    // Null and missing notes both read as an empty list. That leniency is for notes: the rule
    // table below rejects a null "decisions" and a missing "not_sure".
    json["notes"] = nullptr;
    json["extra"] = {{"ignored", true}};
    const LandOutput output = landOutputFromJson(json);
    EXPECT_EQ(output.commitments[0].due, std::nullopt);
    EXPECT_EQ(output.resolutions[0].newDue, std::nullopt);
    EXPECT_TRUE(output.notes.empty());
    json.erase("notes");
    EXPECT_TRUE(landOutputFromJson(json).notes.empty());
}

TEST(LandOutputJsonTest, DecodesEveryField) {
    const LandOutput output = decodeJson(validOutput());
    // Compares the whole record, so a field that was read from the wrong key or not read would
    // show up here.
    const LandOutput expected{
        .version = 1,
        .summary = "Pricing agreed for the second quarter.",
        .notes = {{.topic = "Pricing", .bullets = {"Tiers stay as they are.", "Discount capped at 10%."}}},
        .decisions = {{.text = "Ship v2", .quote = "let's ship", .speaker = "Mirel"}},
        .openQuestions = {{.text = "Who owns QA?", .quote = "who owns QA"}},
        .commitments = {{.direction = CommitmentDirection::userOwes,
                         .who = "Venna",
                         .whoKey = "name:venna",
                         .what = "send the deck",
                         .quote = "I'll send it",
                         .speaker = "Mirel",
                         .dueRaw = "by Friday",
                         .due = "2025-03-07",
                         .certainty = Certainty::recorded}},
        .resolutions = {{.id = "c-1a2b3c4d",
                         .status = LandResolution::Status::renegotiated,
                         .quote = "next month",
                         .newDue = "2025-04-01"}},
        .memory = {{.entityKey = "name:venna",
                    .kind = LandMemoryFact::Kind::person,
                    .fact = "Runs sales",
                    .quote = "I run sales",
                    .certainty = Certainty::read}},
        .unresolvedSpeakers = {"Speaker 2"},
        .notSure = {"budget owner"},
    };
    EXPECT_EQ(output, expected);
    // Writing and reading back must also keep the dates, which the earlier round trip left unset.
    EXPECT_EQ(landOutputFromJson(toJson(output)), output);
}

TEST(LandOutputDecodeErrorTest, CasesPayloadsAndMessages) {
    EXPECT_EQ(Error::unsupportedVersion(2), Error::unsupportedVersion(2));
    EXPECT_FALSE(Error::unsupportedVersion(2) == Error::unsupportedVersion(3));
    // Equality includes the payload: the same bad value in two different fields makes two
    // different errors.
    EXPECT_FALSE(Error::invalidDate("commitments.due", "x") == Error::invalidDate("resolutions.new_due", "x"));
    EXPECT_FALSE(Error::notJSON() == Error::invalidNotes());
    // what() gives just the name of the case. The field and the value have to be read from the
    // error itself.
    EXPECT_STREQ(Error::invalidDate("commitments.due", "2025-02-30").what(), "invalidDate");
    EXPECT_STREQ(Error::notesCommentary().what(), "notesCommentary");
    EXPECT_EQ(Error::unsupportedVersion(7).version, 7);
}

// One row of the rule table: a name for the trace, one change to a valid output, and the error it
// should cause.
struct DecodeCase {
    const char* name;
    std::function<void(Json&)> change;
    std::optional<Error> expected; // nothing: accepted
};

// A version is read as the integer its text writes, never through a double:
// a number that only rounds to 1, or one past the 64-bit range, is no
// version.
TEST(LandOutputDecodeTest, TheVersionIsReadExactly) {
    const std::string written = platform::writeJson(validOutput());
    // Guards the replacement below. If the writer put a blank after the colon, nothing would be
    // replaced and each row would test the unchanged output.
    ASSERT_NE(written.find("\"version\":1"), std::string::npos);
    // As doubles, 0.99999999999999999 and 1.0000000000000001 both round to 1, so a reader that
    // went through a double would accept them. The last two rows sit on either side of the 64-bit
    // minimum: one below it is no integer for the decoder, while the minimum itself is read and
    // then refused as a version.
    const struct {
        const char* version;
        std::optional<Error> expected;
    } cases[] = {
        {"1.0", std::nullopt},
        {"1e0", std::nullopt},
        {"0.99999999999999999", Error::notJSON()},
        {"1.0000000000000001", Error::notJSON()},
        {"-9223372036854775809", Error::notJSON()},
        {"-9223372036854775808", Error::unsupportedVersion(std::numeric_limits<int64_t>::min())},
    };
    for (const auto& c : cases) {
        // The number is put in as text, since storing it in a Json value first could round it
        // before the decoder saw it.
        const std::string bytes =
            platform::text::replaceAll(written, "\"version\":1", std::string("\"version\":") + c.version);
        EXPECT_EQ(failure(bytes), c.expected) << c.version;
    }
}

// The checks run in a fixed order: JSON and field types, version, notes, dates with commitments
// before resolutions, then commentary. The first failure is the one reported, so moving a check
// would change the error for an output with several faults.
TEST(LandOutputDecodeTest, RulesAndTheirOrder) {
    // Lengths are counted differently for topics and bullets. A topic is trimmed first, so 1 + 120
    // + 1 characters pass as 120. A bullet is counted as given, so 1 + 499 + 1 = 501 fails. The
    // count is in graphemes: 250 decomposed and 250 composed letters are 1250 bytes, yet exactly
    // 500. A date needs its zeros and must exist in the calendar, which rules out both 2025-2-3
    // and February 30.
    const std::vector<DecodeCase> cases{
        {"valid", [](Json&) {}, std::nullopt},
        {"version 2", [](Json& j) { j["version"] = 2; }, Error::unsupportedVersion(2)},
        {"no version", [](Json& j) { j.erase("version"); }, Error::notJSON()},
        {"fractional version", [](Json& j) { j["version"] = 1.5; }, Error::notJSON()},
        {"version as text", [](Json& j) { j["version"] = "1"; }, Error::notJSON()},
        {"unknown direction", [](Json& j) { j["commitments"][0]["direction"] = "owes_user"; }, Error::notJSON()},
        {"unknown kind", [](Json& j) { j["memory"][0]["kind"] = "project"; }, Error::notJSON()},
        {"unknown status", [](Json& j) { j["resolutions"][0]["status"] = "dropped"; }, Error::notJSON()},
        {"no notes", [](Json& j) { j.erase("notes"); }, std::nullopt},
        {"null notes", [](Json& j) { j["notes"] = nullptr; }, std::nullopt},
        {"no not_sure", [](Json& j) { j.erase("not_sure"); }, Error::notJSON()},
        {"null decisions", [](Json& j) { j["decisions"] = nullptr; }, Error::notJSON()},
        {"unknown key", [](Json& j) { j["reasoning"] = "I think"; }, std::nullopt},
        {"four topics",
         [](Json& j) {
             // The valid output has one topic, so three copies make four, one over the limit. The
             // next case adds two and lands on the limit of three.
             for (int i = 0; i < 3; ++i) j["notes"].push_back(j["notes"][0]);
         },
         Error::invalidNotes()},
        {"three topics",
         [](Json& j) {
             for (int i = 0; i < 2; ++i) j["notes"].push_back(j["notes"][0]);
         },
         std::nullopt},
        {"blank topic", [](Json& j) { j["notes"][0]["topic"] = "   "; }, Error::invalidNotes()},
        {"topic of 120 after trimming", [](Json& j) { j["notes"][0]["topic"] = " " + repeat("a", 120) + "\n"; },
         std::nullopt},
        {"topic of 121", [](Json& j) { j["notes"][0]["topic"] = repeat("a", 121); }, Error::invalidNotes()},
        {"topic 'key moments' padded", [](Json& j) { j["notes"][0]["topic"] = " key moments "; },
         Error::invalidNotes()},
        {"topic DECISIONS", [](Json& j) { j["notes"][0]["topic"] = "DECISIONS"; }, Error::invalidNotes()},
        {"topic 'Decisions made'", [](Json& j) { j["notes"][0]["topic"] = "Decisions made"; }, std::nullopt},
        {"no bullets", [](Json& j) { j["notes"][0]["bullets"] = Json::array(); }, Error::invalidNotes()},
        {"four bullets",
         [](Json& j) {
             // Three bullets is the limit, so four short ones fail by number and not by length.
             j["notes"][0]["bullets"] = {"a", "b", "c", "d"};
         },
         Error::invalidNotes()},
        {"bullet of a line break", [](Json& j) { j["notes"][0]["bullets"][1] = "\n"; }, Error::invalidNotes()},
        {"bullet of 500", [](Json& j) { j["notes"][0]["bullets"][0] = repeat("b", 500); }, std::nullopt},
        {"bullet of 500 graphemes of e-acute",
         [](Json& j) { j["notes"][0]["bullets"][0] = repeat("e\u0301", 250) + repeat("\u00e9", 250); }, std::nullopt},
        {"bullet of 501 as given", [](Json& j) { j["notes"][0]["bullets"][0] = " " + repeat("b", 499) + " "; },
         Error::invalidNotes()},
        {"null due", [](Json& j) { j["commitments"][0]["due"] = nullptr; }, std::nullopt},
        {"due 2025-2-3", [](Json& j) { j["commitments"][0]["due"] = "2025-2-3"; },
         Error::invalidDate("commitments.due", "2025-2-3")},
        {"due 2025-02-30", [](Json& j) { j["commitments"][0]["due"] = "2025-02-30"; },
         Error::invalidDate("commitments.due", "2025-02-30")},
        {"due with a sign", [](Json& j) { j["commitments"][0]["due"] = "+025-01-05"; },
         Error::invalidDate("commitments.due", "+025-01-05")},
        {"new_due next week", [](Json& j) { j["resolutions"][0]["new_due"] = "next week"; },
         Error::invalidDate("resolutions.new_due", "next week")},
        {"first bad commitment wins",
         [](Json& j) {
             // Both commitments and the resolution end up with bad dates. The expected error names
             // the first commitment, so the scan goes in list order and stops there.
             j["commitments"].push_back(j["commitments"][0]);
             j["commitments"][0]["due"] = "2025-13-01";
             j["commitments"][1]["due"] = "soon";
             j["resolutions"][0]["new_due"] = "later";
         },
         Error::invalidDate("commitments.due", "2025-13-01")},
        {"notes before dates",
         [](Json& j) {
             // Too many topics and a bad date together: the notes error has to win.
             for (int i = 0; i < 3; ++i) j["notes"].push_back(j["notes"][0]);
             j["commitments"][0]["due"] = "soon";
         },
         Error::invalidNotes()},
        {"version before notes",
         [](Json& j) {
             // An unsupported version is reported before the notes are judged, so an output in
             // another format is not blamed for breaking this one's limits.
             j["version"] = 3;
             j["notes"][0]["topic"] = "";
         },
         Error::unsupportedVersion(3)},
        {"dates before commentary",
         [](Json& j) {
             // The summary alone would be refused as commentary, but the bad date is found first.
             j["summary"] = "I think so";
             j["resolutions"][0]["new_due"] = "soon";
         },
         Error::invalidDate("resolutions.new_due", "soon")},
        {"summary on transcript quality", [](Json& j) { j["summary"] = "The transcript quality was poor."; },
         Error::notesCommentary()},
        {"decision saying I think", [](Json& j) { j["decisions"][0]["text"] = "Ship, I think"; },
         Error::notesCommentary()},
        {"not-sure on a speaker", [](Json& j) { j["not_sure"][0] = "Speaker 2 is the manager"; },
         Error::notesCommentary()},
        {"memory fact with our analysis", [](Json& j) { j["memory"][0]["fact"] = "per our analysis, runs sales"; },
         Error::notesCommentary()},
        {"topic with a tag", [](Json& j) { j["notes"][0]["topic"] = "<think>"; }, Error::notesCommentary()},
        {"bullet with labels", [](Json& j) { j["notes"][0]["bullets"][0] = "speaker labels swapped"; },
         Error::notesCommentary()},
        {"open question", [](Json& j) { j["open_questions"][0]["text"] = "I assume QA?"; }, Error::notesCommentary()},
        {"commitment what", [](Json& j) { j["commitments"][0]["what"] = "fix diarization errors"; },
         Error::notesCommentary()},
        {"commitment who", [](Json& j) { j["commitments"][0]["who"] = "speaker 3 was"; }, Error::notesCommentary()},
        {"commentary in quotes and keys is fine",
         [](Json& j) {
             // These fields hold quoted speech, labels and keys, where such wording can be what
             // was really said. The pattern is not applied to them; the cases above show the
             // fields it does cover.
             j["decisions"][0]["quote"] = "I think we ship";
             j["decisions"][0]["speaker"] = "Speaker 2 is";
             j["commitments"][0]["quote"] = "the transcript is wrong";
             j["commitments"][0]["due_raw"] = "I think Friday";
             j["commitments"][0]["who_key"] = "name:i think";
             j["resolutions"][0]["quote"] = "our analysis";
             j["memory"][0]["quote"] = "<reasoning>";
             j["memory"][0]["entity_key"] = "thread:speaker labels";
             j["unresolved_speakers"][0] = "Speaker 2 was";
         },
         std::nullopt},
        {"long quote is not limited",
         [](Json& j) {
             // Neither the quote nor the summary has a length limit; the limits belong to topics
             // and bullets.
             j["decisions"][0]["quote"] = repeat("q", 5000);
             j["summary"] = repeat("s", 5000);
         },
         std::nullopt},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new valid output per row keeps the changes apart, so an error can be traced to the one
        // row that made it.
        Json value = validOutput();
        c.change(value);
        const std::optional<Error> got = failureOf(value);
        // A row with no expected error must decode. If it doesn't, the message names the error
        // that came instead.
        if (!c.expected) {
            EXPECT_FALSE(got.has_value()) << (got ? got->what() : "");
            continue;
        }
        // This has to be an ASSERT, since the next line dereferences the optional. It ends the
        // whole test, so later rows don't run after such a failure.
        ASSERT_TRUE(got.has_value());
        // The field and the value are printed as well, because what() would look the same for two
        // different date errors.
        EXPECT_EQ(*got, *c.expected) << got->what() << " " << got->field << " " << got->value;
    }
}

// Trimming is used for judging a topic, not for changing it. The caller gets the text as written
// and must trim it before display if that matters.
TEST(LandOutputDecodeTest, AcceptedOutputIsReturnedUntrimmed) {
    Json value = validOutput();
    value["summary"] = "  padded  ";
    value["notes"][0]["topic"] = " Pricing ";
    const LandOutput output = decodeJson(value);
    EXPECT_EQ(output.summary, "  padded  ");
    EXPECT_EQ(output.notes[0].topic, " Pricing ");
}

TEST(LandOutputDecodeTest, HostileBytesAreNotJSON) {
    const std::string valid = platform::writeJson(validOutput());
    // Bytes that don't parse and values that are not an object end in the same error. Both huge
    // versions fall outside the 64-bit range, so they count as unreadable rather than unsupported.
    // In the bad UTF-8 row, 0x28 can't follow 0xC3. A complete object with text after it is
    // refused too.
    const std::vector<std::pair<const char*, std::string>> cases{
        {"empty", ""},
        {"prose", "Here is the JSON you asked for"},
        {"array", "[]"},
        {"string", "\"x\""},
        {"truncated", valid.substr(0, valid.size() / 2)},
        {"invalid UTF-8", "{\"version\":1,\"summary\":\"\xC3\x28\"}"},
        {"lone surrogate", R"({"version":1,"summary":"\ud800"})"},
        {"huge version", platform::text::replaceAll(valid, "\"version\":1", "\"version\":99999999999999999999999")},
        {"negative huge version", platform::text::replaceAll(valid, "\"version\":1", "\"version\":-1e300")},
        {"trailing text", valid + " and more"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const std::optional<Error> got = failure(bytes);
        // Stops before the dereference below if a row was accepted.
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, Error::notJSON());
    }
    // Invalid UTF-8 in an otherwise valid output, not just in a fragment.
    std::string broken = valid;
    // 0xFF can't occur in UTF-8. Replacing one letter of the summary leaves the structure and the
    // keys intact, so the bad byte is the sole reason to refuse.
    broken.replace(broken.find("Pricing agreed"), 1, "\xFF");
    EXPECT_EQ(failure(broken), Error::notJSON());
}

TEST(LandOutputDecodeTest, DeepNestingNeitherCrashesNorPasses) {
    // Deep enough that a reader using one stack frame per level would risk running out of stack.
    constexpr size_t depth = 100000;
    const std::string nested = std::string(depth, '[') + std::string(depth, ']');
    std::string underUnknownKey = platform::writeJson(validOutput());
    // Position 1 is just after the opening brace, so the new key becomes the first member and
    // needs the comma behind it.
    underUnknownKey.insert(1, "\"deep\":" + nested + ",");
    // Under an unknown key the nesting is skipped like other unknown content, and the rest of the
    // output is accepted.
    EXPECT_EQ(failure(underUnknownKey), std::nullopt);

    Json value = validOutput();
    // The original notes go first, so the nested value is the one "notes" key in the text.
    value.erase("notes");
    std::string underNotes = platform::writeJson(value);
    underNotes.insert(1, "\"notes\":" + nested + ",");
    // Nested lists are the wrong type for a note, so the error is the one for shape. invalidNotes
    // is kept for notes that can be read but break a limit.
    EXPECT_EQ(failure(underNotes), Error::notJSON());
}

} // namespace
} // namespace ostrel
