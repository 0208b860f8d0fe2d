// The engine's stored record of one prepared meeting: who and what the meeting
// was, when and with what the prepare stage ran, and the prepare output. The
// host writes it as fileName(meetingKey) in EnginePaths::prepareFolder; the
// moves commands read it back. Nothing here touches the file system.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "OstrelMemoryKit/Prepare/PrepareOutput.h"
#include "OstrelPlatform/Time.h"

namespace ostrel {

// An aggregate in declaration order; `schema` defaults to currentSchema, so
// designated initialisers from `meetingKey` on build a current record.
//
// A decoded sidecar's texts come from a file and are not checked. In
// particular `relativePath` may name anything ("../../etc"): a reader must
// confine it to the transcripts folder before opening it; and `meetingKey`
// may hold any text: build no path from it without MeetingKey::isStorable
// (fileName does that check).
struct PrepareSidecar {
    static constexpr std::string_view currentSchema = "ostrel/prepare-sidecar/v1";

    std::string schema{currentSchema};
    std::string meetingKey{};
    std::string contentFingerprint{};
    std::string relativePath{}; // of the meeting's transcript file
    std::string title{};
    std::string date{};
    platform::Instant preparedAt{};
    std::string route{};
    std::string model{};
    std::string recipeVersion{};
    std::string inputHash{}; // PrepareInput::canonical()'s hash
    PrepareOutput output{};

    bool operator==(const PrepareSidecar&) const = default;

    class DecodeError;

    // A meeting key that cannot name a file in the prepare folder.
    class InvalidMeetingKey : public std::invalid_argument {
    public:
        explicit InvalidMeetingKey(std::string key);
        std::string key;
        bool operator==(const InvalidMeetingKey& other) const { return key == other.key; }
    };

    // Pretty-printed JSON with sorted keys and bare slashes; the twelve keys
    // are the field names, "preparedAt" is stamp(preparedAt), "output" the
    // prepare output's own JSON form (absent optionals as null). `schema` is
    // written as it stands. Throws platform::JsonEncodingError for a text that
    // is not UTF-8 and for a preparedAt whose stamp decode would refuse (past
    // 9999-12-31T23:59:59Z, before year 0000, not finite).
    static std::string encode(const PrepareSidecar& sidecar);

    // All twelve keys are required, "schema" too; unknown keys are ignored.
    // "preparedAt" must be an ISO 8601 internet date-time with a zone and no
    // fraction. The output is read as records; its decode and validate rules
    // are not run again. Only once everything has been read is the schema
    // compared (exactly) with currentSchema, so a broken file reports its
    // reading error whatever its schema. Throws platform::JsonDecodingError or
    // DecodeError (unsupportedSchema), nothing else.
    static PrepareSidecar decode(std::string_view bytes);

    // The meeting key and ".json", only for a key MeetingKey::isStorable
    // accepts, so no key can climb out of the folder and key-less meetings do
    // not all share one ".json". Throws InvalidMeetingKey otherwise.
    static std::string fileName(std::string_view meetingKey);

    // "yyyy-MM-ddTHH:mm:ssZ" in UTC, a fraction dropped: the one form every
    // prepared move's preparedAt takes.
    static std::string stamp(platform::Instant instant);
    // The instant of such a text (or one with a numeric zone); absent for any
    // other text, a fraction included. (The field `date` holds the name a
    // parser of stamps would otherwise take.)
    static std::optional<platform::Instant> parseStamp(std::string_view text);

    std::string preparedAtString() const { return stamp(preparedAt); }
};

// Why PrepareSidecar::decode refused a well-formed file. what() names the
// case only.
class PrepareSidecar::DecodeError : public std::runtime_error {
public:
    enum class Case { unsupportedSchema };

    static DecodeError unsupportedSchema(std::string schema);

    bool operator==(const DecodeError& other) const { return errorCase == other.errorCase && schema == other.schema; }

    Case errorCase;
    std::string schema; // unsupportedSchema: the text found

private:
    explicit DecodeError(Case errorCase);
};

} // namespace ostrel
