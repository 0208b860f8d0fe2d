// Fuzzes the engine's line grammars: corrections (every parsed value writes a
// line that parses back to it), ISO dates (an accepted day has a midnight and
// is zero days from itself) and action items (without CR in the input,
// parsing the rendered lines gives the same lines, and rewording an item with
// any text keeps the line count).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "OstrelMemoryKit/Foundations/Corrections.h"
#include "OstrelMemoryKit/Foundations/ISODate.h"
#include "OstrelMemoryKit/Foundations/NotesBlockEdit.h"
#include "OstrelPlatform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ostrel;
    namespace text = platform::text;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::vector<Correction> corrections = Corrections::parseIn(bytes);
    const std::vector<std::string> lines = Corrections::lines(corrections);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::vector<Correction> again = Corrections::parse("- " + lines[i]);
        if (again.size() != 1 || again[0] != corrections[i]) std::abort();
    }

    for (const std::string& line : text::split(bytes, "\n")) {
        if (ISODate::parse(line)) {
            if (!ISODate::date(line) || ISODate::days(line, line) != 0) std::abort();
            (void)ISODate::shortForm(line, bytes.substr(0, 4));
        }
    }

    const NotesActionItems items = NotesActionItems::parse(bytes);
    if (bytes.find('\r') == std::string_view::npos && NotesActionItems::parse(items.render()) != items) std::abort();
    if (!items.lines.empty()) {
        const auto reworded = items.updatingWhat(static_cast<std::ptrdiff_t>(size % items.lines.size()), bytes);
        // A reworded item stays on its own line.
        if (NotesActionItems::parse(reworded.render()).lines.size() != items.lines.size()) std::abort();
    }
    return 0;
}
