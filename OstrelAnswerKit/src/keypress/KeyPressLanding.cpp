// After a press is planned: the gesture test, where drafts land, what they
// replace, undo, progress marks, the source line and short dates.
#include "OstrelAnswerKit/KeyPress.h"

#include "FieldSelection.h"
#include "OstrelPlatform/Numbers.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace {

namespace text = platform::text;
using Kind = KeyPress::Kind;
using answerkit::utf16Length;

// Puts the caret after the new text: start and end are both its length in UTF-16 units, not bytes.
// "é" is two bytes in UTF-8 but gives 1.
KeyPress::Landing wholeText(const std::string& s) { return KeyPress::Landing{s, utf16Length(s), utf16Length(s)}; }

} // namespace

const std::string& KeyPress::SourceLine::label() const {
    if (const auto* meeting = std::get_if<Meeting>(&value)) return meeting->label;
    return std::get<Guess>(value).label;
}

// A first tap has no earlier time and cannot be a double. Repeats from a held key are refused, or
// holding the key down would count as tapping. The tolerance matters: 10.3 - 10.0 comes out
// slightly above 0.3 in doubles.
bool KeyPress::isDoubleTap(bool isRightCommand, bool isRepeat, std::optional<double> last, double now) {
    if (!isRightCommand || isRepeat || !last) return false;
    return now - *last <= 0.300000001; // the window with a billionth of a second of tolerance
}

// Gives the field's new text and selection, or nullopt when the field must stay as it is. An
// ambiguous plan lands nothing until resolveAsked has turned it into another kind.
std::optional<KeyPress::Landing> KeyPress::landing(const Plan& plan, const FieldSnapshot& before,
                                                   const Drafts& drafts) {
    const answerkit::FieldSelection cut = answerkit::fieldSelection(before.text, before.selStart, before.selEnd);
    switch (plan.kind) {
        case Kind::empty:
        case Kind::instruction: return wholeText(drafts.draft);
        case Kind::skill: return wholeText(drafts.skill);
        case Kind::selection: {
            // Splices by byte offsets but reports the selection in UTF-16 units, covering the
            // inserted draft. With "Hello world" selected from 6 to 11 and the draft "all", the
            // field becomes "Hello all" with 6 to 9 selected.
            std::string landed =
                before.text.substr(0, cut.byteStart) + drafts.selection + before.text.substr(cut.byteEnd);
            return Landing{std::move(landed), cut.start, cut.start + utf16Length(drafts.selection)};
        }
        case Kind::guess:
            // A guess replaces the whole field, so it lands only when nothing is selected and a
            // draft exists.
            if (cut.empty() && drafts.guess) return wholeText(*drafts.guess);
            return std::nullopt;
        case Kind::ambiguous:
        case Kind::unchanged: return std::nullopt;
    }
    return std::nullopt;
}

// Must stay in step with landing, kind by kind. The range refers to the text before the press, in
// UTF-16 units: the "Hello world" example gives 6 to 11 here, not 6 to 9. Drafts are not seen, so
// a guess without a draft still gets a range.
std::optional<KeyPress::Range> KeyPress::replacedRange(const Plan& plan, const FieldSnapshot& before) {
    const answerkit::FieldSelection cut = answerkit::fieldSelection(before.text, before.selStart, before.selEnd);
    switch (plan.kind) {
        case Kind::empty:
        case Kind::instruction:
        case Kind::skill: return Range{0, utf16Length(before.text)};
        case Kind::selection: return Range{cut.start, cut.end};
        case Kind::guess:
            if (cut.empty()) return Range{0, utf16Length(before.text)};
            return std::nullopt;
        case Kind::ambiguous:
        case Kind::unchanged: return std::nullopt;
    }
    return std::nullopt;
}

// The whole snapshot is restored, selection included, so no reverse edit has to be worked out.
std::optional<KeyPress::FieldSnapshot> KeyPress::undo(const Plan& plan, const FieldSnapshot& before) {
    if (plan.kind == Kind::ambiguous || plan.kind == Kind::unchanged) return std::nullopt;
    return before;
}

std::vector<KeyPress::MarkPhase> KeyPress::markPhases(const Plan& plan) {
    using Phase = MarkPhase;
    switch (plan.kind) {
        case Kind::unchanged: return {Phase::looking};
        case Kind::guess: return {Phase::looking, Phase::guess, Phase::almost, Phase::writing};
        case Kind::ambiguous: return {Phase::looking, Phase::asked};
        // Empty, instruction, selection and skill plans go on below, where the reading phase is
        // added just for a matched meeting.
        default: break;
    }
    if (plan.matched) return {Phase::looking, Phase::reading, Phase::almost, Phase::writing};
    return {Phase::looking, Phase::almost, Phase::writing};
}

std::string_view KeyPress::markLabel(MarkPhase phase) {
    switch (phase) {
        case MarkPhase::looking: return "looking";
        case MarkPhase::reading: return "reading the meeting";
        case MarkPhase::guess: return "going from this window";
        case MarkPhase::almost: return "almost there";
        case MarkPhase::writing: return "writing";
        case MarkPhase::asked: return "which meeting?";
    }
    return "looking";
}

std::optional<KeyPress::SourceLine> KeyPress::source(const Plan& plan, const std::optional<std::string>& threadName) {
    if (plan.kind == Kind::guess) return SourceLine::guess(std::string(bestGuess));
    // An unchanged plan can carry a matched meeting, yet nothing was written from it, so it gets
    // no source line.
    if (!plan.matched || plan.kind == Kind::unchanged || plan.kind == Kind::ambiguous) return std::nullopt;
    std::string label = plan.matched->title + ", " + formatDate(plan.matched->date);
    // The thread name is put in front unless the title already starts with it: "Design" and
    // "Weekly sync" give "Design · Weekly sync, Mar 5", while "Design review" stays "Design
    // review, Mar 5". An empty name adds nothing.
    if (threadName && !text::startsWith(plan.matched->title, *threadName)) label = *threadName + " \u00b7 " + label;
    return SourceLine::meeting(plan.matched->id, std::move(label));
}

// Turns "2026-03-05" into "Mar 5"; parsing the day as a number drops its leading zero. Input with
// fewer than three non-empty pieces, or with a month or day that does not parse, comes back as it
// was.
std::string KeyPress::formatDate(std::string_view day) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::vector<std::string> pieces;
    for (std::string& piece : text::split(day, "-")) {
        if (!piece.empty()) pieces.push_back(std::move(piece));
    }
    if (pieces.size() < 3) return std::string(day);
    std::optional<int64_t> month = platform::parseInt64(pieces[1]);
    std::optional<int64_t> dayOfMonth = platform::parseInt64(pieces[2]);
    // The month must be checked before it indexes the table, which has entries 0 to 11.
    if (!month || *month < 1 || *month > 12 || !dayOfMonth) return std::string(day);
    return std::string(months[*month - 1]) + " " + std::to_string(*dayOfMonth);
}

} // namespace ostrel
