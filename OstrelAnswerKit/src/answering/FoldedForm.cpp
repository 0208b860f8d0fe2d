// Folded form of user-typed names.
#include "FoldedForm.h"

#include "OstrelPlatform/Text.h"

namespace ostrel::answerkit {

std::string foldedForm(std::string_view s) {
    namespace text = platform::text;
    return text::lowercased(text::folded(s));
}

} // namespace ostrel::answerkit
