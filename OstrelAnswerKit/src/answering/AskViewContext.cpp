// Raw values and JSON form of the ask places and tabs.
#include "OstrelAnswerKit/AskViewContext.h"

#include "OstrelPlatform/JsonRecords.h"

namespace ostrel {

namespace records = platform::records;

namespace {

// Converts ask places and tabs to and from their raw words and JSON, with one constant table per
// enum serving both directions. The enums share four words, so "meetings" is valid for either and
// the function called decides the type. They differ in the rest: places add "meeting" and "call",
// tabs add "settings".
constexpr records::WordTable<AskPlace, 6> kAskPlaceWords{{
    {AskPlace::recent, "recent"},
    {AskPlace::meetings, "meetings"},
    {AskPlace::followups, "followups"},
    {AskPlace::actions, "actions"},
    {AskPlace::meeting, "meeting"},
    {AskPlace::call, "call"},
}};

// A word changed here alters the JSON written for tabs as well as the words read back. The shared
// words are repeated in the place table, which does not follow such a change.
constexpr records::WordTable<AskTab, 5> kAskTabWords{{
    {AskTab::recent, "recent"},
    {AskTab::meetings, "meetings"},
    {AskTab::followups, "followups"},
    {AskTab::actions, "actions"},
    {AskTab::settings, "settings"},
}};

} // namespace

std::string_view rawValue(AskPlace place) { return records::wordOf(kAskPlaceWords, place); }
std::string_view rawValue(AskTab tab) { return records::wordOf(kAskTabWords, tab); }

std::optional<AskPlace> askPlaceFromRawValue(std::string_view raw) { return records::lookUp(kAskPlaceWords, raw); }
std::optional<AskTab> askTabFromRawValue(std::string_view raw) { return records::lookUp(kAskTabWords, raw); }

const std::vector<AskPlace>& allAskPlaces() {
    // Built on the first call and shared afterwards, so callers get a reference to one lasting
    // list.
    static const std::vector<AskPlace> cases = records::casesOf(kAskPlaceWords);
    return cases;
}

const std::vector<AskTab>& allAskTabs() {
    static const std::vector<AskTab> cases = records::casesOf(kAskTabWords);
    return cases;
}

platform::Json toJson(AskPlace place) { return platform::Json(std::string(rawValue(place))); }
platform::Json toJson(AskTab tab) { return platform::Json(std::string(rawValue(tab))); }

AskPlace askPlaceFromJson(const platform::Json& json) {
    return records::wordFromJson(kAskPlaceWords, json, "", records::unknownQuoted("ask place"));
}

AskTab askTabFromJson(const platform::Json& json) {
    return records::wordFromJson(kAskTabWords, json, "", records::unknownQuoted("ask tab"));
}

} // namespace ostrel
