// The engine's stored record of one landed meeting: who and what the meeting
// was, when and with what the land stage ran, and the validated land output.
// The host writes it as fileName(meetingKey) in EnginePaths::landFolder;
// nothing here touches the file system.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelMemoryKit/Land/LandOutput.h"
#include "OstrelPlatform/Time.h"

namespace ostrel {

// An aggregate in declaration order; `schema` defaults to currentSchema, so
// designated initialisers from `meetingKey` on build a current record.
// Nothing but `output`, `participants` and `landedAt` is checked or changed.
struct LandSidecar {
    static constexpr std::string_view currentSchema = "ostrel/land-sidecar/v1";

    std::string schema{currentSchema};
    std::string meetingKey{};
    std::string contentFingerprint{};
    std::string relativePath{}; // of the meeting's transcript file
    std::string title{};
    std::string date{};
    std::vector<std::string> participants{}; // the caller's order
    platform::Instant landedAt{};
    std::string route{};
    std::string model{};
    std::string recipeVersion{};
    std::string inputHash{}; // LandInput::canonical()'s hash
    LandOutput output{};

    bool operator==(const LandSidecar&) const = default;

    // A meeting key that cannot name a file in the land folder.
    class InvalidMeetingKey : public std::invalid_argument {
    public:
        explicit InvalidMeetingKey(std::string key);
        std::string key;
        bool operator==(const InvalidMeetingKey& other) const { return key == other.key; }
    };

    // Pretty-printed JSON with sorted keys and bare slashes; the thirteen keys
    // are the field names, "landedAt" is ISO 8601 in UTC to the whole second
    // (a fraction is dropped), "output" the land output's own JSON form.
    // Throws platform::JsonEncodingError for a text that is not UTF-8 and for
    // a landedAt whose stamp decode would refuse (past 9999-12-31T23:59:59Z,
    // before year 0000, not finite).
    static std::string encode(const LandSidecar& sidecar);

    // All thirteen keys are required, "schema" too, though its text is never
    // compared; unknown keys are ignored. "landedAt" must be an ISO 8601
    // internet date-time with a zone and no fraction. The output's rules are
    // not checked again. Throws only platform::JsonDecodingError.
    static LandSidecar decode(std::string_view bytes);

    // The meeting key and ".json", only for a key MeetingKey::isStorable
    // accepts, so no key can climb out of the folder and key-less meetings do
    // not all share one ".json". Throws InvalidMeetingKey otherwise; nothing
    // is written.
    static std::string fileName(std::string_view meetingKey);
};

} // namespace ostrel
