// Reads a typed ask and the place it was typed into an AskRead: the slash
// command and request, the material meetings to answer from, the names and
// phrases the request was read for, and the statement that tells an answer
// writer where the user is. A request that names meetings, people or topics
// chooses the material itself (SkillRequestReader); otherwise the view does.
// Also: folding the host's view input, the scope test of one meeting, and the
// day texts of the recent window. Nothing here fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelAnswerKit/AskMeeting.h"
#include "OstrelAnswerKit/AskViewContext.h"
#include "OstrelMarkdownKit/AnswerScope.h"
#include "OstrelPlatform/Time.h"

namespace ostrel {

struct AskRead {
    std::optional<std::string> command; // the slash command's word
    std::string request;                // after the command, or the whole ask
    std::vector<std::string> material;  // meeting ids, in order of preference
    std::vector<std::string> unmatched; // empty when the material comes from the view
    std::optional<std::string> person;
    std::vector<std::string> phrases; // empty when the material comes from the view
    std::string statement;

    bool named() const { return !phrases.empty(); }
    // "No meetings on file match a, b or c."; nothing when all matched.
    std::optional<std::string> saidBack() const;

    bool operator==(const AskRead&) const = default;
};

struct AskContext {
    AskContext() = delete;

    static constexpr int64_t enoughRecent = 3;    // fewest recent meetings that make the window the material
    static constexpr int64_t recentWeekdays = 10; // weekdays in the recent window
    static constexpr std::string_view unfiledFolderName = "Unfiled";

    // `series`: ids of the open meeting's series (the host's; empty from the
    // command line). `userName`: "" for none. `title`: the open meeting's.
    static AskRead read(std::string_view ask, const AskViewContext& context, const std::vector<AskMeeting>& pool,
                        const AnswerScope& scope, const std::vector<std::string>& series, std::string_view userName,
                        const std::optional<std::string>& title, platform::Instant now,
                        const platform::Calendar& calendar);

    static AskViewContext context(const AskViewInput& input);
    static std::string statement(const AskViewContext& context, const std::optional<std::string>& title);
    static std::vector<std::string> material(const AskViewContext& context, const std::vector<AskMeeting>& pool,
                                             const AnswerScope& scope, const std::vector<std::string>& series);
    // Sets only meetingIDs or folder ("Unfiled" gives no filter).
    static AnswerScope baseScope(const AskViewContext& context, const std::vector<std::string>& series);
    // The admitted meetings in their order, cut to lastN (none for 0 or less).
    static std::vector<AskMeeting> apply(const AnswerScope& scope, const std::vector<AskMeeting>& meetings);
    // The same over records held elsewhere; the result points where `meetings` does.
    static std::vector<const AskMeeting*> apply(const AnswerScope& scope,
                                                const std::vector<const AskMeeting*>& meetings);
    // Ids, participant, folder and days; the speaker filter and lastN are not tested.
    static bool admits(const AnswerScope& scope, const AskMeeting& meeting);
    // Absent or "" admits all; "Unfiled" the meetings without a folder.
    static bool inFolder(const AskMeeting& meeting, const std::optional<std::string>& folder);

    // The first day of the recent window ending on `day` (ten weekdays, the
    // day itself counting when it is one). A text that is no day (also
    // 2024-13-40 or 2025-02-30) comes back unchanged.
    static std::string recentSince(std::string_view day);
    // "Mar 4"; a text that is no day comes back unchanged.
    static std::string shortDate(std::string_view day);
    // "yyyy-MM-dd" of the instant in the calendar.
    static std::string day(platform::Instant instant, const platform::Calendar& calendar);
};

} // namespace ostrel
