// Ask meeting records (folder below the root, newest-first order) and the
// view types' raw values, JSON forms and equality.
#include "OstrelAnswerKit/AskMeeting.h"
#include "OstrelAnswerKit/AskViewContext.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(AskMeetingTest, FolderBelowRoot) {
    struct Case {
        const char* path;
        const char* root;
        const char* folder;
    };
    const Case cases[] = {
        {"/Users/a/Notes/Sales/Weekly/2024-05-02 Sync.md", "/Users/a/Notes", "Sales/Weekly"},
        {"/Users/a/Notes/2024-05-02 Sync.md", "/Users/a/Notes", ""},
        {"/tmp/x/y.md", "/Users/a/Notes", "tmp/x"},
        {"/a/b.md", "/", "a"},
        {"/r/x/y.md", "/r/", "x"},
        {"/rx/y.md", "/r", "rx"},
        {"/r//x//y.md", "/r", "x"},
        {"y.md", "/r", ""},
        {"y.md", "", ""},
        {"/r", "/r", ""},
        {"/r/", "/r", ""},
        {"/r/x/", "/r", ""},
        {"a/b/c.md", "", "a/b"},
        {"/r//x.md", "/r//", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(AskMeeting::folderOf(c.path, c.root), c.folder) << c.path << " in " << c.root;
}

TEST(AskMeetingTest, FromDocument) {
    TranscriptDocument document{.title = "Sync", .date = "2024-05-02", .participants = {"Mirel", "Venna"}};
    document.startedAt = "2024-05-02T09:00:00Z";
    AskMeeting meeting("/root/Ops/s.md", document, "/root");
    EXPECT_EQ(meeting,
              AskMeeting("/root/Ops/s.md", "Sync", "2024-05-02", "2024-05-02T09:00:00Z", {"Mirel", "Venna"}, "Ops"));
    AskMeeting other = meeting;
    other.start = "";
    EXPECT_NE(meeting, other);
}

TEST(AskMeetingTest, NewestFirstIsStable) {
    auto m = [](const char* id, const char* date, const char* start) {
        return AskMeeting(id, "", date, start, {}, "");
    };
    std::vector<AskMeeting> pool{m("empty-date", "", "2024-01-01T00:00:00Z"),
                                 m("early", "2024-05-02", "2024-05-02T08:00:00Z"),
                                 m("no-start", "2024-05-02", ""),
                                 m("late", "2024-05-02", "2024-05-02T15:00:00Z"),
                                 m("older", "2024-04-30", "2024-04-30T09:00:00Z"),
                                 m("twin-a", "2024-05-03", ""),
                                 m("twin-b", "2024-05-03", ""),
                                 m("twin-c", "2024-05-03", "")};
    std::vector<std::string> ids;
    for (const AskMeeting& meeting : AskMeeting::newestFirst(pool)) ids.push_back(meeting.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"twin-a", "twin-b", "twin-c", "late", "early", "no-start", "older",
                                             "empty-date"}));
}

// Asks sort the pool by address; ties must keep the pool's order there too,
// also past the few records a sort may order by plain insertion.
TEST(AskMeetingTest, NewestFirstByAddressMatchesByValue) {
    std::vector<AskMeeting> pool;
    for (int i = 0; i < 60; ++i) {
        std::string day = "2024-05-0" + std::to_string(1 + i % 3);
        pool.emplace_back("m" + std::to_string(i), "", day, i % 4 == 0 ? "" : day + "T09:00:00Z",
                          std::vector<std::string>{}, "");
    }
    std::vector<std::string> byValue;
    for (const AskMeeting& meeting : AskMeeting::newestFirst(pool)) byValue.push_back(meeting.id);
    std::vector<std::string> byAddress;
    for (const AskMeeting* meeting : AskMeeting::newestFirst(AskMeeting::pointersTo(pool)))
        byAddress.push_back(meeting->id);
    EXPECT_EQ(byAddress, byValue);
    EXPECT_EQ(byAddress.front(), "m2");
    EXPECT_EQ(byAddress[1], "m5");
}

TEST(AskViewTest, RawValuesAndJson) {
    std::vector<std::string> places;
    for (AskPlace place : allAskPlaces()) {
        places.emplace_back(rawValue(place));
        EXPECT_EQ(askPlaceFromRawValue(rawValue(place)), place);
        EXPECT_EQ(askPlaceFromJson(toJson(place)), place);
    }
    EXPECT_EQ(places, (std::vector<std::string>{"recent", "meetings", "followups", "actions", "meeting", "call"}));
    std::vector<std::string> tabs;
    for (AskTab tab : allAskTabs()) {
        tabs.emplace_back(rawValue(tab));
        EXPECT_EQ(askTabFromJson(toJson(tab)), tab);
    }
    EXPECT_EQ(tabs, (std::vector<std::string>{"recent", "meetings", "followups", "actions", "settings"}));
    EXPECT_EQ(toJson(AskPlace::followups).dump(), "\"followups\"");

    EXPECT_EQ(askPlaceFromRawValue("Recent"), std::nullopt);
    EXPECT_EQ(askPlaceFromRawValue("follow-ups"), std::nullopt);
    EXPECT_EQ(askPlaceFromRawValue("settings"), std::nullopt);
    EXPECT_EQ(askTabFromRawValue("settings"), AskTab::settings);
    EXPECT_THROW(askPlaceFromJson(platform::Json("settings")), platform::JsonDecodingError);
    EXPECT_EQ(askTabFromJson(platform::Json("settings")), AskTab::settings);
    EXPECT_THROW(askTabFromJson(platform::Json(3)), platform::JsonDecodingError);
    EXPECT_THROW(askTabFromJson(platform::Json()), platform::JsonDecodingError);
}

TEST(AskViewTest, Equality) {
    AskViewInput plain{.tab = AskTab::recent, .today = "2024-05-15"};
    AskViewInput withCall = plain;
    withCall.call = AskViewInput::Call{std::nullopt, "2024-05-15"};
    EXPECT_NE(plain, withCall);
    AskViewInput withCallID = withCall;
    withCallID.call->meetingID = "m";
    EXPECT_NE(withCall, withCallID);
    EXPECT_EQ(withCall, withCall);

    AskViewContext context{.place = AskPlace::meetings, .today = "2024-05-15"};
    AskViewContext withFilters = context;
    withFilters.filters = std::vector<std::string>{};
    EXPECT_NE(context, withFilters);
}

} // namespace
} // namespace ostrel
