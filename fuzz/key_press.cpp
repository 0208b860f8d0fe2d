// Fuzzes key-press planning and landing on any field text (repaired to UTF-8)
// and any selection offsets: every cut and landed text is valid UTF-8, every
// range and landed selection lies inside its text, and plans carry exactly
// the fields their kind allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "OstrelAnswerKit/KeyPress.h"
#include "OstrelPlatform/Text.h"

namespace {

using ostrel::KeyPress;

// The offset stays signed, so bytes FF FF read as -1 and values run from -32768 to 32767.
// Negative, reversed and past-the-end selections therefore reach the planner. memcpy is used
// because the input pointer need not be aligned for int16_t.
int64_t readOffset(const uint8_t* data) {
    int16_t value = 0;
    std::memcpy(&value, data, sizeof value);
    return value;
}

void checkRange(int64_t start, int64_t end, int64_t length) {
    if (start < 0 || start > end || end > length) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace text = ostrel::platform::text;
    // Two offsets of two bytes each come first; with a shorter input, size - 4 would wrap round to
    // a huge length.
    if (size < 4) return 0;
    const int64_t selStart = readOffset(data);
    const int64_t selEnd = readOffset(data + 2);
    const std::string field = text::repairUTF8(std::string_view(reinterpret_cast<const char*>(data + 4), size - 4));
    // Selections are checked in UTF-16 units, not bytes: an emoji such as U+1F600 is four bytes in
    // the field but two units.
    const int64_t length = static_cast<int64_t>(text::utf16Length(field));

    static const KeyPress::World world{{
        {"/a.md", "Pricing review", "2025-03-04", {"pricing", "review", "kestrelworks"}},
        {"/b.md", "Hiring sync", "2025-03-03", {"hiring", "sync", "orvane", "1:1"}},
    }};
    const KeyPress::Press press{field, selStart, selEnd};
    for (const KeyPress::World& w : {world, KeyPress::World{}}) {
        const KeyPress::Plan plan = KeyPress::plan(w, press);
        if ((plan.kind == KeyPress::Kind::ambiguous) != plan.choices.has_value()) std::abort();
        if (plan.choices && (plan.choices->size() < 2 || !plan.asked)) std::abort();
        if ((plan.kind == KeyPress::Kind::guess) != plan.lookedAt.has_value()) std::abort();
        if (plan.skill.has_value() != plan.request.has_value()) std::abort();
        if (plan.lookedAt && !text::isValidUTF8(*plan.lookedAt)) std::abort();

        const KeyPress::FieldSnapshot before{field, selStart, selEnd};
        // The draft is 11 bytes but 8 UTF-16 units, so a landing that replaced the whole field and
        // put the caret at the byte count would fail the range check.
        const KeyPress::Drafts drafts = KeyPress::Drafts::single("dr\u00e4ft \U0001F600");
        if (auto landed = KeyPress::landing(plan, before, drafts)) {
            if (!text::isValidUTF8(landed->text)) std::abort();
            checkRange(landed->selStart, landed->selEnd, static_cast<int64_t>(text::utf16Length(landed->text)));
        }
        if (auto range = KeyPress::replacedRange(plan, before)) checkRange(range->first, range->second, length);
        // Candidates come from the full world even when the plan was made with the empty one, so
        // resolving with a meeting that plan had no knowledge of must work too.
        for (const KeyPress::MeetingCandidate& chosen : world.candidates) {
            const KeyPress::Plan picked = KeyPress::pulled(press, chosen);
            if (!picked.matched || *picked.matched != chosen) std::abort();
            KeyPress::Plan resolved = KeyPress::resolveAsked(plan, chosen);
            if (resolved.kind == KeyPress::Kind::ambiguous) std::abort();
        }
        KeyPress::markPhases(plan);
        KeyPress::source(plan, std::string("Pricing"));
    }
    const std::string cut = KeyPress::slice(field, selStart, selEnd);
    if (!text::isValidUTF8(cut) || cut.size() > field.size()) std::abort();
    if (auto query = KeyPress::slashQuery(field)) {
        // Adding one to the query keeps the test right for an empty field, where field.size() - 1
        // would wrap. The field "/" with an empty query passes, as 1 is not above 1.
        if (query->size() + 1 > field.size()) std::abort();
    }
    KeyPress::formatDate(field);
    return 0;
}
