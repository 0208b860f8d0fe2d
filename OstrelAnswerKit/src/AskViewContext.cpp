// Raw values and JSON form of the ask places and tabs.
#include "OstrelAnswerKit/AskViewContext.h"

#include "RawValues.h"

namespace ostrel {

// Places and tabs are two separate enumerations that share several words, and each has its own
// words, case list and JSON form. The words are the link between writing and reading: a reader
// walks the case list and compares rawValue. "recent" therefore reads as either type, while
// "settings" is only a tab and "meeting" and "call" are only places.
std::string_view rawValue(AskPlace place) {
    switch (place) {
        case AskPlace::recent: return "recent";
        case AskPlace::meetings: return "meetings";
        case AskPlace::followups: return "followups";
        case AskPlace::actions: return "actions";
        case AskPlace::meeting: return "meeting";
        case AskPlace::call: return "call";
    }
    return "recent";
}

std::string_view rawValue(AskTab tab) {
    switch (tab) {
        case AskTab::recent: return "recent";
        case AskTab::meetings: return "meetings";
        case AskTab::followups: return "followups";
        case AskTab::actions: return "actions";
        case AskTab::settings: return "settings";
    }
    return "recent";
}

// Both lookups return nothing for an unknown word, leaving the caller to choose between a fallback
// and an error; the JSON readers below choose the error.
std::optional<AskPlace> askPlaceFromRawValue(std::string_view raw) { return answerkit::fromRaw(allAskPlaces(), raw); }
std::optional<AskTab> askTabFromRawValue(std::string_view raw) { return answerkit::fromRaw(allAskTabs(), raw); }

// This list is what reading searches, so a place missing here cannot be read back even if rawValue
// has a word for it.
const std::vector<AskPlace>& allAskPlaces() {
    static const std::vector<AskPlace> cases{AskPlace::recent,  AskPlace::meetings, AskPlace::followups,
                                             AskPlace::actions, AskPlace::meeting,  AskPlace::call};
    return cases;
}

const std::vector<AskTab>& allAskTabs() {
    static const std::vector<AskTab> cases{AskTab::recent, AskTab::meetings, AskTab::followups, AskTab::actions,
                                           AskTab::settings};
    return cases;
}

platform::Json toJson(AskPlace place) { return platform::Json(std::string(rawValue(place))); }
platform::Json toJson(AskTab tab) { return platform::Json(std::string(rawValue(tab))); }

AskPlace askPlaceFromJson(const platform::Json& json) {
    std::string raw = platform::json::asString(json);
    if (auto place = askPlaceFromRawValue(raw)) return *place;
    answerkit::unknownValue("ask place", raw);
}

// A place word that is no tab, such as "call", throws here instead of falling back to a default
// tab.
AskTab askTabFromJson(const platform::Json& json) {
    std::string raw = platform::json::asString(json);
    if (auto tab = askTabFromRawValue(raw)) return *tab;
    answerkit::unknownValue("ask tab", raw);
}

} // namespace ostrel
