// Fuzzes reading an ask over a small pool: the input's first byte picks the
// place (the Recent tab, or the page of one pool meeting), then three lines
// give today, the open meeting's day and the ask. The material names only
// pool meetings, and none at all when the request named something unmatched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelAnswerKit/AskContext.h"
#include "OstrelAnswerKit/SkillRequestReader.h"
#include "OstrelPlatform/Text.h"

namespace {

using ostrel::AskMeeting;

// Held in a function static, so every input reads the same meetings. The entries vary in shape on
// purpose of coverage: a nested folder, a numbered speaker, "me" as a participant, and one with no
// title, date or people.
const std::vector<AskMeeting>& pool() {
    static const std::vector<AskMeeting> meetings{
        AskMeeting("/n/a.md", "Standup", "2024-05-14", "2024-05-14T09:00:00Z", {"Venna Brenk", "Orvane Valdt"}, ""),
        AskMeeting("/n/Ops/b.md", "Design review", "2024-05-10", "", {"Venna Brenk", "Mirel Quarrow"}, "Ops"),
        AskMeeting("/n/c.md", "1:1 Orvane", "2024-05-02", "", {"me", "Orvane Valdt"}, ""),
        AskMeeting("/n/Clients/Harbor/d.md", "Harbor launch retro", "2024-04-20", "", {"Speaker 1", "Tova"},
                   "Clients/Harbor"),
        AskMeeting("/n/e.md", "", "", "", {}, ""),
        AskMeeting("/n/f.md", "Weekly sync", "2024-06-01", "", {"Orvane Valdt"}, "Ops"),
    };
    return meetings;
}

// Cuts the text before the next newline and moves the view past it. Without a newline the whole
// remainder is the line and the view becomes empty, so further calls give empty strings.
std::string takeLine(std::string_view& rest) {
    size_t end = rest.find('\n');
    std::string line(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace platform = ostrel::platform;
    // The selector needs one byte, and size - 1 below would wrap around at zero.
    if (size == 0) return 0;
    const uint8_t selector = data[0];
    // Kept in a named string because the view below points into it.
    const std::string input =
        platform::text::repairUTF8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    std::string_view rest(input);
    const std::string today = takeLine(rest);
    const std::string meetingDate = takeLine(rest);
    const std::string ask(rest);

    ostrel::AskViewContext context{.place = ostrel::AskPlace::recent, .today = today};
    // The low bit picks the place and the other bits the meeting: 7 is odd, and 7 >> 1 = 3 picks
    // the fourth entry, the Harbor retro.
    if (selector & 1) {
        context.place = ostrel::AskPlace::meeting;
        context.meetingID = pool()[(selector >> 1) % pool().size()].id;
        context.meetingDate = meetingDate;
    }
    // A fixed clock keeps a run repeatable. The input's today is independent of it and may be no
    // date at all.
    static const platform::Calendar calendar("UTC", 1);
    static const platform::Instant now = calendar.date(2024, 5, 15, 12).value();
    ostrel::AskRead read = ostrel::AskContext::read(ask, context, pool(), ostrel::AnswerScope::all(), {}, "Venna Brenk",
                                                    std::nullopt, now, calendar);
    std::set<std::string> ids;
    for (const AskMeeting& meeting : pool()) ids.insert(meeting.id);
    for (const std::string& id : read.material) {
        if (ids.count(id) == 0) std::abort();
    }
    if (!read.unmatched.empty() && !read.material.empty()) std::abort();
    if (read.named() != !read.phrases.empty()) std::abort();
    // Something is said back exactly when a phrase went unmatched; equal truth values here mean
    // the two disagree.
    if (read.saidBack().has_value() == read.unmatched.empty()) std::abort();
    if (read.statement.empty()) std::abort();
    // The read must agree with the splitter on its own; where that finds no command, the request
    // is the ask unchanged.
    if (auto split = ostrel::SkillRequestReader::split(ask)) {
        if (read.command != split->command || read.request != split->request) std::abort();
    } else if (read.command || read.request != ask) {
        std::abort();
    }
    // Results are dropped: these calls only have to survive any text, even a meeting day the
    // Recent tab left unused.
    ostrel::AskContext::recentSince(today);
    ostrel::AskContext::shortDate(meetingDate);
    return 0;
}
