// The form in which user-typed names are compared with stored ones: folded
// case- and diacritic-insensitively without a locale, then lower-cased.
// Internal to OstrelAnswerKit.
#pragma once

#include <string>
#include <string_view>

namespace ostrel::answerkit {

std::string foldedForm(std::string_view s);

} // namespace ostrel::answerkit
