// Parsing of timeline and commitments answers: heading, summary, bullets and
// their citation markers.
#include "OstrelAnswerKit/StructuredAnswerParser.h"

#include <algorithm>
#include <cstdint>

#include "OstrelPlatform/Numbers.h"
#include "OstrelPlatform/Regex.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace {

namespace text = platform::text;

bool isSpaceOrTabOnly(char32_t c) { return c == U' ' || c == U'\t'; }

std::string_view trimSpacesTabs(std::string_view s) { return text::trimIf(s, isSpaceOrTabOnly); }

bool isSpaceTabOrLineBreak(char32_t c) { return isSpaceOrTabOnly(c) || text::isLineBreak(c); }

// Collects the distinct numbers in the order they first appear: "[2] [1][2]" gives 2, 1. A marker
// has one or two digits, so "[123]" is left as text. A regex failure gives an empty list, so the
// entry itself survives.
std::vector<int64_t> citationNumbers(std::string_view entry) {
    std::vector<int64_t> numbers;
    try {
        static const platform::Regex marker("\\[(\\d{1,2})\\]");
        for (const platform::RegexMatch& match : marker.allMatches(entry)) {
            // \d also takes non-ASCII decimal digits; those do not read as an integer here.
            const std::optional<int64_t> value = platform::parseInt64(match.group(1));
            if (!value) continue;
            if (std::find(numbers.begin(), numbers.end(), *value) == numbers.end()) numbers.push_back(*value);
        }
    } catch (const platform::RegexError&) {
        return {};
    }
    return numbers;
}

// The shared fallback of the parser. Empty text leaves proseText unset rather than set to an empty
// string.
StructuredAnswer proseAnswer(std::string trimmed, const std::vector<std::string>& citationIDs) {
    StructuredAnswer answer;
    answer.shape = AnswerShape::prose;
    if (!trimmed.empty()) answer.proseText = std::move(trimmed);
    answer.citationIDs = citationIDs;
    return answer;
}

} // namespace

// Tests the form only, with hyphens at positions 4 and 7 and numbers elsewhere: "2024-05-01"
// passes, while "2024-5-1" fails with its 8 characters.
bool StructuredAnswerParser::isDay(std::string_view textView) {
    std::vector<char32_t> cps = text::codePoints(textView);
    if (text::graphemeCount(textView) != 10 || cps.size() != 10) return false;
    for (size_t i = 0; i < cps.size(); ++i) {
        if (i == 4 || i == 7) {
            if (cps[i] != U'-') return false;
        } else if (!text::isNumber(cps[i])) {
            return false;
        }
    }
    return true;
}

// Splits an entry at its first separator into a date or owner and the text; later separators stay
// in the text. When the part before the separator is not recognised, the whole entry remains as
// the text, so no words are lost.
StructuredAnswer::Item StructuredAnswerParser::parseEntry(std::string_view entry, AnswerShape shape) {
    StructuredAnswer::Item item;
    // Read from the whole entry before the split, so a marker on either side of the separator is
    // found. The markers also stay in the text.
    item.citationIndices = citationNumbers(entry);
    item.text = std::string(entry);
    size_t at = entry.find(entrySeparator);
    if (at == std::string_view::npos) return item;
    std::string_view head = trimSpacesTabs(entry.substr(0, at));
    std::string_view tail = trimSpacesTabs(entry.substr(at + entrySeparator.size()));
    if (shape == AnswerShape::timeline) {
        if (isDay(head)) {
            item.date = std::string(head);
            item.text = std::string(tail);
        } else if (text::lowercased(head) == undated) {
            item.text = std::string(tail);
        }
    } else if (shape == AnswerShape::commitments) {
        // The word for a missing owner is dropped and owner stays unset, so it cannot be shown as
        // somebody's name.
        if (text::lowercased(head) == unowned) {
            item.text = std::string(tail);
        } else if (text::graphemeCount(head) <= 40) {
            // Up to 40 characters are taken as an owner. A longer part is treated as a sentence
            // that happens to contain the separator, and the entry stays whole.
            item.owner = std::string(head);
            item.text = std::string(tail);
        }
    }
    return item;
}

// Text before the heading becomes the summary and bullets after it become items. Whenever the
// expected structure is absent, the full trimmed text is returned as prose, so the reader still
// gets the answer.
StructuredAnswer StructuredAnswerParser::parse(std::string_view input, AnswerShape shape,
                                               const std::vector<std::string>& citationIDs) {
    std::string trimmed(text::trimIf(input, isSpaceTabOrLineBreak));
    if (shape == AnswerShape::prose || trimmed.empty()) return proseAnswer(std::move(trimmed), citationIDs);

    std::string heading = text::lowercased(shape == AnswerShape::timeline ? timelineHeading : commitmentsHeading);
    std::vector<std::string> lines = text::split(trimmed, "\n");
    size_t headingIndex = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        // The heading must fill its line, in any letter case, and the first such line counts.
        if (text::lowercased(trimSpacesTabs(lines[i])) == heading) {
            headingIndex = i;
            break;
        }
    }
    if (headingIndex == lines.size()) return proseAnswer(std::move(trimmed), citationIDs);

    std::vector<std::string> summaryParts;
    for (size_t i = 0; i < headingIndex; ++i) {
        std::string_view line = trimSpacesTabs(lines[i]);
        if (!line.empty()) summaryParts.emplace_back(line);
    }

    std::vector<StructuredAnswer::Item> items;
    bool sawNone = false;
    for (size_t i = headingIndex + 1; i < lines.size(); ++i) {
        std::string_view line = trimSpacesTabs(lines[i]);
        if (line.empty()) continue;
        // Compared exactly, including case. It records that the list is empty on purpose, which
        // the check after the loop needs.
        if (line == noneLine) {
            sawNone = true;
            continue;
        }
        // Lines after the heading that are not bullets are passed over and do not appear in the
        // result.
        if (text::startsWith(line, "- ") || text::startsWith(line, "* ")) {
            items.push_back(parseEntry(trimSpacesTabs(line.substr(2)), shape));
        }
    }
    // No bullets and no explicit none line means the structure was not followed. With the none
    // line, the answer keeps its shape and has zero items.
    if (items.empty() && !sawNone) return proseAnswer(std::move(trimmed), citationIDs);

    StructuredAnswer answer;
    answer.shape = shape;
    if (!summaryParts.empty()) answer.summary = text::join(summaryParts, " ");
    answer.items = std::move(items);
    answer.citationIDs = citationIDs;
    return answer;
}

} // namespace ostrel
