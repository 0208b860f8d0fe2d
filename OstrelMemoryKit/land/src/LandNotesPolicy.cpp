#include "OstrelMemoryKit/Land/LandNotesPolicy.h"

#include "OstrelPlatform/Regex.h"

namespace ostrel {

const std::string_view LandNotesPolicy::prompt =
    "Meeting notes output contract (overrides any broader instruction above):\n"
    "Write only meeting content: outcomes, decisions, open questions and commitments.\n"
    "Meeting notes are concise, natural human writing organized by topic: at most three topics and three "
    "short bullets per topic.\n"
    "State decisions directly inside the relevant topic. Never create a Decisions section, a Key Moments "
    "recap, or a separate decisions destination.\n"
    "Never mention transcript quality, transcription errors, speaker confidence, speaker-identity guesses, "
    "label inconsistency, or your own reasoning in any prose field, including summary, notes and not_sure.\n"
    "Do not explain how you read, inferred, reconciled or generated the notes. No analysis, thinking tags, "
    "confidence commentary or process narration.\n"
    "Keep unresolved speaker labels only in unresolved_speakers and certainty only in its structured field. "
    "Never guess a name. If attribution is uncertain, use the existing neutral attribution rule or omit the "
    "claim silently.\n"
    "not_sure may contain only substantive uncertainty expressed in the meeting, never uncertainty about the "
    "transcript or your analysis. An empty list is valid.";

namespace {

// The eight alternatives, in order: talk about the transcript itself; speaker
// or turn labels; speaker confidence, identity, attribution, identification;
// transcription or diarization errors, quality, artifacts; what a numbered
// speaker is or seems to be; my, our or the model's reasoning; the writer's
// own inferring ("I think"); and think, analysis or reasoning tags.
constexpr std::string_view kCommentaryPattern =
    R"(\b(?:the |this )?transcript (?:labels?|quality|is |was |appears?|seems?|contains?|suggests?|indicates?)\b)"
    R"(|\b(?:speaker|turn) labels?\b)"
    R"(|\bspeaker[- ](?:confidence|identity|attribution|identification)\b)"
    R"(|\b(?:transcription|diarization) (?:errors?|quality|artifacts?)\b)"
    R"(|\bspeaker \d+ (?:is|was|might be|may be|could be|appears to be|seems to be|refers to)\b)"
    R"(|\b(?:my|our|the model.s) (?:reasoning|analysis|inference)\b)"
    R"(|\bI (?:infer|inferred|assume|assumed|deduce|deduced|reasoned|think|conclude|concluded)\b)"
    R"(|<\/?(?:think|analysis|reasoning)>)";

const platform::Regex& commentary() {
    static const platform::Regex pattern(kCommentaryPattern, platform::Regex::Options{.caseInsensitive = true});
    return pattern;
}

} // namespace

std::string_view LandNotesPolicy::commentaryPatternSource() { return kCommentaryPattern; }

bool LandNotesPolicy::containsCommentary(std::string_view text) {
    try {
        return commentary().matchesAnywhere(text);
    } catch (const platform::RegexError&) {
        return true;
    }
}

} // namespace ostrel
