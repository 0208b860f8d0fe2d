// Where the user stands in the desktop application when asking: the place
// (a tab or a meeting or call page), the open meeting and its day, the open
// folder, the selection, the active filters and today. The host fills an
// AskViewInput from its window state; AskContext::context folds it into the
// AskViewContext that ask reading consumes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelPlatform/Json.h"

namespace ostrel {

enum class AskPlace { recent, meetings, followups, actions, meeting, call };
enum class AskTab { recent, meetings, followups, actions, settings };

std::string_view rawValue(AskPlace place);
std::string_view rawValue(AskTab tab);
// Exact, case-sensitive; nothing for any other text.
std::optional<AskPlace> askPlaceFromRawValue(std::string_view raw);
std::optional<AskTab> askTabFromRawValue(std::string_view raw);
// Every case, in declaration order.
const std::vector<AskPlace>& allAskPlaces();
const std::vector<AskTab>& allAskTabs();

// The bare raw-value string.
platform::Json toJson(AskPlace place);
platform::Json toJson(AskTab tab);
// Throw platform::JsonDecodingError for a non-string or an unknown value.
AskPlace askPlaceFromJson(const platform::Json& json);
AskTab askTabFromJson(const platform::Json& json);

// Aggregates: designated initializers may leave out any field.
struct AskViewContext {
    AskPlace place = AskPlace::recent;
    std::optional<std::string> meetingID{};   // the open meeting (place meeting or call)
    std::optional<std::string> meetingDate{}; // its "yyyy-MM-dd" day
    std::optional<std::string> folder{};      // "/"-separated; "Unfiled" for meetings without one
    std::optional<std::vector<std::string>> selectedMeetingIDs{};
    std::optional<std::vector<std::string>> filters{}; // labels of the active filters
    std::string today{};                               // "yyyy-MM-dd"

    bool operator==(const AskViewContext&) const = default;
};

struct AskViewInput {
    struct Meeting {
        std::string id;
        std::string date;
        bool operator==(const Meeting&) const = default;
    };
    struct Call {
        std::optional<std::string> meetingID; // a call may have no meeting yet
        std::string date;
        bool operator==(const Call&) const = default;
    };

    AskTab tab = AskTab::recent;
    std::optional<Meeting> meeting{}; // the open meeting page
    std::optional<Call> call{};       // the open call page
    std::optional<std::string> folder{};
    std::vector<std::string> selection{};
    std::vector<std::string> filters{};
    std::string today{};

    bool operator==(const AskViewInput&) const = default;
};

} // namespace ostrel
