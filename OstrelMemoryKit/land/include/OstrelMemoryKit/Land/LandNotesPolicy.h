// The land stage's notes contract, given to the model after the land recipe's
// system prompt, and the commentary pattern that recognises prose about the
// transcript or the model's own reasoning instead of the meeting.
#pragma once

#include <string_view>

namespace ostrel {

struct LandNotesPolicy {
    LandNotesPolicy() = delete;

    // Eight lines joined by line feeds, no line feed after the last.
    static const std::string_view prompt;

    // True when the commentary pattern matches anywhere in `text`. The one
    // compiled pattern (case-insensitive, no other option) is built on first
    // use and shared with LandOutput::decode. Never throws: should the regular
    // expression engine give up on a text, the text counts as commentary, so
    // an unchecked text is never let through.
    static bool containsCommentary(std::string_view text);

    // The pattern's source text, so tests can pin it; matching goes through
    // containsCommentary only.
    static std::string_view commentaryPatternSource();
};

} // namespace ostrel
