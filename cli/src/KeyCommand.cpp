// key simulate and key stats. simulate checks the selection first, then asks
// whether the key would refuse the field (reading nothing more if so), then
// plans the press against the scanned meetings.
#include "OstrelCLI/KeyCommand.h"

#include "OstrelAnswerKit/AskContext.h"
#include "OstrelAnswerKit/KeyExclusions.h"
#include "OstrelAnswerKit/KeyMatcher.h"
#include "OstrelAnswerKit/KeyPress.h"
#include "OstrelCLI/AnswerFolderResolver.h"
#include "OstrelCLI/CLIError.h"
#include "OstrelCLI/Envelopes.h"
#include "OstrelCore/KeyPressLog.h"
#include "OstrelPlatform/Numbers.h"
#include "OstrelPlatform/Text.h"
#include "OstrelPlatform/Time.h"

namespace ostrel {

using platform::ArgumentDefinition;
using platform::Json;
using platform::ParsedArguments;
using platform::json::putOptional;
namespace text = platform::text;

namespace {

// Used for the matched meeting and for each choice, so both are printed with the same three keys.
Json meetingJson(const KeySimulateCommand::Meeting& meeting) {
    return Json{{"id", meeting.id}, {"title", meeting.title}, {"date", meeting.date}};
}

// Keeps only the fields the payload prints; the matched meeting and the choices both pass through
// here.
KeySimulateCommand::Meeting meetingOf(const KeyPress::MeetingCandidate& candidate) {
    return {candidate.id, candidate.title, candidate.date};
}

} // namespace

// Gives the pair only when the text holds exactly two numbers with 0 <= start <= end <= length,
// and nullopt otherwise. Against "The brand audit", which is 15 units long, "4:15" gives {4, 15}
// and "4:16" gives nullopt. Equal numbers pass and stand for a caret with nothing selected.
std::optional<std::pair<int64_t, int64_t>> KeySimulateCommand::selection(std::string_view value, int64_t length) {
    std::vector<int64_t> numbers;
    size_t start = 0;
    // The test is <= so that a trailing colon still yields a last, empty piece: start then equals
    // the size, find returns npos and the loop breaks. An empty value goes round once in the same
    // way.
    while (start <= value.size()) {
        size_t colon = value.find(':', start);
        std::string_view piece =
            value.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
        // A piece that yields no number adds nothing, so the check below counts parsed numbers and
        // not pieces.
        if (auto number = platform::parseInt64(piece)) numbers.push_back(*number);
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    // Must come before the range test, which indexes both elements.
    if (numbers.size() != 2) return std::nullopt;
    // Two bounds are enough for both numbers: a start of at least 0 that is not past the end keeps
    // the end from being negative, and the end's upper limit holds for the start too.
    if (numbers[0] < 0 || numbers[0] > numbers[1] || numbers[1] > length) return std::nullopt;
    return std::make_pair(numbers[0], numbers[1]);
}

// The choices and phases arrays are written even when empty, while matched and replaced appear
// only when set. A refused press therefore still prints both arrays, empty.
Json KeySimulateCommand::Payload::toJson() const {
    Json object = Json::object();
    putOptional(object, "refused", refused);
    putOptional(object, "kind", kind);
    if (matched) object["matched"] = meetingJson(*matched);
    Json rows = Json::array();
    for (const Meeting& choice : choices) rows.push_back(meetingJson(choice));
    object["choices"] = rows;
    putOptional(object, "lookedAt", lookedAt);
    Json labels = Json::array();
    for (const auto& phase : phases) labels.push_back(phase);
    object["phases"] = labels;
    if (replaced) object["replaced"] = Json::array({replaced->first, replaced->second});
    putOptional(object, "landing", landing);
    putOptional(object, "source", source);
    object["schemaVersion"] = schemaVersion;
    return object;
}

// The account name has two uses here: it stands in for a missing user name, and it is handed to
// the matcher as another name of the user. A bad selection throws, but a refused field ends in an
// ordinary success envelope.
void KeySimulateCommand::run(const ParsedArguments& parsed, const CLIContext& context, CommandIO& io,
                             const std::string& accountName) {
    const std::string field = parsed.string("field");
    // Counted in UTF-16 units because --selection is given in them. A letter followed by an emoji
    // outside the basic plane is 3 units, though it takes 5 bytes in UTF-8.
    const int64_t length = static_cast<int64_t>(text::utf16Length(field));
    // With no --selection both ends stay at the field's length, a caret after the last character:
    // 15 and 15 for "The brand audit".
    int64_t selStart = length;
    int64_t selEnd = length;
    if (auto given = parsed.optionalString("selection")) {
        auto range = selection(*given, length);
        if (!range) {
            throw CLIError::invalidInput("--selection must be start:end inside the field.",
                                         R"(ostrel-cli key simulate --field "The brand audit" --selection 4:15)");
        }
        selStart = range->first;
        selEnd = range->second;
    }

    Payload payload;
    KeyExclusions::Target target{parsed.string("app")};
    // Stands ahead of the folder lookup, so a refusal costs no scan. Only the refused reason is
    // filled in before the payload goes out.
    if (auto reason = KeyExclusions::reason(target, {}, std::string(ownBundleID))) {
        payload.refused = std::string(rawValue(*reason));
        emitSuccess(io, "key simulate", payload.toJson(), context.databaseURL);
        return;
    }

    const std::string folder = AnswerFolderResolver::resolve(context.supportDirectory);
    const std::vector<OwnTranscriptScan::Item> documents =
        AnswerFolderResolver::scan(folder, AnswerFolderResolver::memoryFolderName(context.supportDirectory));
    // The matcher takes AskMeeting values, so each scanned document is wrapped with its id and the
    // folder it came from.
    std::vector<AskMeeting> pool;
    pool.reserve(documents.size());
    for (const auto& [id, document] : documents) pool.emplace_back(id, document, folder);

    std::string today;
    // An empty --now counts as not given and falls back to the current day. A given date is passed
    // on as typed, with no check of its form here.
    if (auto given = parsed.optionalString("now"); given && !given->empty()) {
        today = *given;
    } else {
        today = AskContext::day(platform::now(), platform::Calendar::current());
    }
    // A missing name is folded into an empty one, so the single test below sends both cases to the
    // account name.
    std::string userName = AnswerFolderResolver::userName(context.supportDirectory).value_or("");
    if (userName.empty()) userName = accountName;

    // The field's text is part of what is matched, beside the title and window text. An absent
    // --near becomes an empty string.
    KeyMatcher::Surface surface{parsed.string("title"), parsed.string("window"), field,
                                parsed.optionalString("near").value_or("")};
    KeyPress::World world = KeyMatcher::world(surface, pool, {}, userName, {accountName}, today);
    KeyPress::Plan plan = KeyPress::plan(world, KeyPress::Press{field, selStart, selEnd});
    // Holds the same text and selection as the press, so the landing and the replaced range are
    // worked out against the very field that was planned for.
    const KeyPress::FieldSnapshot before{field, selStart, selEnd};

    // A landing needs a draft to place. Without --draft, or when the plan gives no landing for it,
    // the payload's landing stays unset.
    if (auto draft = parsed.optionalString("draft")) {
        if (auto landed = KeyPress::landing(plan, before, KeyPress::Drafts::single(*draft))) {
            payload.landing = landed->text;
        }
    }
    payload.kind = std::string(rawValue(plan.kind));
    if (plan.matched) payload.matched = meetingOf(*plan.matched);
    // A plan without choices leaves the vector empty, which prints as an empty array.
    if (plan.choices) {
        for (const auto& choice : *plan.choices) payload.choices.push_back(meetingOf(choice));
    }
    payload.lookedAt = plan.lookedAt;
    // Labels keep the order in which the phases are returned.
    for (KeyPress::MarkPhase phase : KeyPress::markPhases(plan)) {
        payload.phases.emplace_back(KeyPress::markLabel(phase));
    }
    if (auto range = KeyPress::replacedRange(plan, before)) payload.replaced = *range;
    if (auto line = KeyPress::source(plan, std::nullopt)) payload.source = line->label();
    emitSuccess(io, "key simulate", payload.toJson(), context.databaseURL);
}

// Takes a function and not a name, so the account is looked up when the command runs and not while
// the command tree is built. An empty function gives an empty name.
CommandNode KeySimulateCommand::node(std::function<std::string()> accountName) {
    return leafCommand(
        "simulate",
        "Run a key press against your meetings: which meetings the surface touches, what kind of press it is, and "
        "what would land where. Nothing is sent or written.",
        {ArgumentDefinition::option("app", "bundle", "The app's bundle id.", ArgumentDefinition::ValueType::string,
                                    "com.apple.TextEdit"),
         ArgumentDefinition::option("title", "title", "The window's title.", ArgumentDefinition::ValueType::string, ""),
         ArgumentDefinition::option("window", "text", "Visible text in the window.",
                                    ArgumentDefinition::ValueType::string, ""),
         ArgumentDefinition::option(
             "near", "text", "The conversation around the field (the only window text that can pick a meeting)."),
         ArgumentDefinition::option("field", "text", "What the field holds.", ArgumentDefinition::ValueType::string,
                                    ""),
         ArgumentDefinition::option("selection", "a:b", "The selection, as start:end in UTF-16 units."),
         ArgumentDefinition::option("draft", "text", "A draft to land, to see what the field would hold."),
         ArgumentDefinition::option("now", "date", "Evaluate as if today were this date (YYYY-MM-DD).")},
        [accountName](const ParsedArguments& parsed, const CLIContext& context, CommandIO& io) {
            // Asked once, so the user name and the other name of the user agree.
            run(parsed, context, io, accountName ? accountName() : std::string());
        });
}

CommandNode KeyStatsCommand::node() {
    return leafCommand(
        "stats",
        "Presses per app, with how they ended and the median time to the meeting named and to the first draft, from "
        "the app's content-free log.",
        {}, [](const ParsedArguments&, const CLIContext& context, CommandIO& io) {
            // The log's place is derived from the support directory, and its summaries are held in
            // memory for both the total and the grouping.
            std::vector<KeyPressSummary> summaries = KeyPressLog::read(KeyPressLog::url(context.supportDirectory));
            Json apps = Json::array();
            for (const auto& app : KeyPressLog::stats(summaries)) apps.push_back(app.toJson());
            Json payload = Json::object();
            // The total is the number of summaries read, not a sum over the app rows, so it
            // doesn't depend on how stats groups them.
            payload["presses"] = static_cast<int64_t>(summaries.size());
            payload["apps"] = apps;
            payload["schemaVersion"] = 1;
            emitSuccess(io, "key stats", payload, context.databaseURL);
        });
}

// Only simulate needs the account name, so the function is moved into it.
CommandNode KeyCommand::node(std::function<std::string()> accountName) {
    return groupCommand("key", "The key (double-tap Right Command): run a press headless, or read how presses went.",
                        {KeySimulateCommand::node(std::move(accountName)), KeyStatsCommand::node()});
}

} // namespace ostrel
