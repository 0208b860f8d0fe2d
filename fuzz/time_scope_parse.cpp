// Fuzzes the time-phrase parser with a fixed "now" under two calendars: any
// text must parse without crashing, every phrase must be a piece of the
// question, a horizon is at least one day, a question without phrases comes
// back unchanged, and an ASCII one holds none the patterns would find.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "OstrelMarkdownKit/TimeScopeParser.h"
#include "OstrelPlatform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using ostrel::TimeScopeParser;
    namespace platform = ostrel::platform;
    std::string_view question(reinterpret_cast<const char*>(data), size);
    static const platform::Calendar sundayFirst("UTC", 1);
    static const platform::Calendar mondayFirst("Europe/Berlin", 2);
    static const platform::Instant now = sundayFirst.date(2026, 12, 14, 12).value();
    for (const platform::Calendar* calendar : {&sundayFirst, &mondayFirst}) {
        TimeScopeParser::Parse parse = TimeScopeParser::parse(question, now, *calendar);
        if (parse.horizonDays && *parse.horizonDays < 1) std::abort();
        bool valid = platform::text::isValidUTF8(question);
        if (parse.matchedPhrases.empty()) {
            if (!parse.scope.isAll() || parse.horizonDays) std::abort();
            if (valid && parse.strippedQuestion != question) std::abort();
        }
        for (const std::string& phrase : parse.matchedPhrases) {
            if (phrase.empty() || (valid && question.find(phrase) == std::string_view::npos)) std::abort();
        }
        // An ASCII question found to hold no phrase was mostly never run
        // through the patterns; a blank beyond ASCII at its end, which makes
        // no phrase and ends none, sends it through them.
        if (parse.matchedPhrases.empty() && platform::text::isASCII(question)) {
            const std::string viaPatterns = std::string(question) + " \u00a0";
            if (!TimeScopeParser::parse(viaPatterns, now, *calendar).matchedPhrases.empty()) std::abort();
        }
    }
    return 0;
}
