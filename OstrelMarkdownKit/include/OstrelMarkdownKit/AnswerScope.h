// The filter that narrows the meetings a question is answered from (days,
// most recent N, participant, meeting ids, the user's own speech, folder),
// how two filters intersect, and its JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OstrelMarkdownKit/TranscriptDocument.h"
#include "OstrelPlatform/JsonFwd.h"

namespace ostrel {

// The user must have spoken substantively in the meeting.
struct SpeakerFilter {
    static constexpr int64_t defaultMinTurns = 2;

    std::string userName;               // as configured; may be empty
    int64_t minTurns = defaultMinTurns; // values below 1 count as 1

    // Texts compare by canonical equivalence.
    bool operator==(const SpeakerFilter& other) const;

    // {"userName", "minTurns"}: both keys always written.
    platform::Json toJson() const;
    // Missing or null keys give "" and 2. Throws platform::JsonDecodingError
    // for a non-object or a value of the wrong type.
    static SpeakerFilter fromJson(const platform::Json& json);
};

struct AnswerScope {
    std::optional<std::string> dateFrom;             // first admitted day, "yyyy-MM-dd", inclusive
    std::optional<std::string> dateTo;               // last admitted day, inclusive
    std::optional<int64_t> lastN;                    // apply() keeps only the first lastN admitted items
    std::optional<std::string> participant;          // must occur inside one of the participants
    std::optional<std::set<std::string>> meetingIDs; // the only ids admitted
    std::optional<SpeakerFilter> speaker;
    std::optional<std::string> folder; // "/"-separated, among the path's directories

    using Item = std::pair<std::string, TranscriptDocument>;

    // The scope that filters nothing.
    static const AnswerScope& all();
    // True exactly when the scope equals all(); a present but empty text makes it false.
    bool isAll() const;

    // Whether the meeting passes every test the scope sets; ignores lastN.
    bool admits(std::string_view id, const TranscriptDocument& document) const;
    // The admitted items in their given order, cut to lastN. The caller's
    // order decides which lastN remain (pass the newest first).
    static std::vector<Item> apply(const AnswerScope& scope, const std::vector<Item>& items);
    // The intersection of this scope (the receiver) and `other`.
    AnswerScope merging(const AnswerScope& other) const;
    // True when the folder's components occur, in order and adjacent, among
    // the directories of `path` (compared lower-cased; the file name is no directory).
    static bool pathIsInFolder(std::string_view path, std::string_view folder);

    // Texts compare by canonical equivalence; sets by membership.
    bool operator==(const AnswerScope& other) const;

    // Absent fields are left out; meetingIDs is written sorted.
    platform::Json toJson() const;
    // Every key optional (missing or null gives absent, unknown keys ignored).
    // Throws platform::JsonDecodingError for a value of the wrong type.
    static AnswerScope fromJson(const platform::Json& json);
};

} // namespace ostrel
