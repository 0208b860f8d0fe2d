// The user's aliases, label matching, and the substantive non-echo turn count.
#include "OstrelMarkdownKit/SpeakerIdentity.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// Checks which speaker labels belong to the user and how many of the user's turns count as real
// participation. A user name is expanded into aliases, labels are compared with them, and turns
// under a matching label count when they are long enough and do not repeat another speaker. The
// spoke check then compares that count with a minimum. The documents built here carry turns only,
// so the other fields keep their defaults.
TranscriptDocument withTurns(std::vector<TranscriptDocument::Turn> turns) {
    TranscriptDocument d;
    d.turns = std::move(turns);
    return d;
}

TEST(SpeakerIdentity, AliasesFromUserName) {
    using Aliases = std::vector<std::string>;
    // The name is trimmed first, then added whole and as its first word. A one-word name would
    // give the same alias twice, so it is listed once.
    EXPECT_EQ(SpeakerIdentity::fromUserName("  Chief Editor \n").aliases,
              (Aliases{"Me", "You", "Chief Editor", "Chief"}));
    EXPECT_EQ(SpeakerIdentity::fromUserName("Chief").aliases, (Aliases{"Me", "You", "Chief"}));
    EXPECT_EQ(SpeakerIdentity::fromUserName(" \t ").aliases, (Aliases{"Me", "You"}));
    EXPECT_EQ(SpeakerIdentity::selfLabels(), (Aliases{"Me", "You"}));
}

TEST(SpeakerIdentity, LabelsMatchFolded) {
    SpeakerIdentity identity = SpeakerIdentity::fromUserName("Chief Editor");
    // Folding covers case, outer blanks and accents, but the whole label must equal an alias:
    // neither the surname alone nor a suffix such as "(phone)" matches.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"ME", true},    {"  me  ", true},       {"M\u00E9", true},
        {"chief", true}, {"CHIEF EDITOR", true}, {"Chief Editor (phone)", false},
        {"", false},     {"   ", false},         {"Editor", false},
    };
    for (const auto& [label, expected] : cases) EXPECT_EQ(identity.matches(label), expected) << label;
    // Blank aliases must not claim a blank label, or unlabelled turns would be taken for the
    // user's.
    EXPECT_FALSE((SpeakerIdentity{{"", " "}}).matches(" "));
}

TEST(Participation, SubstantiveTurnsHaveFourWords) {
    EXPECT_FALSE(Participation::isSubstantive("yes I agree"));
    EXPECT_TRUE(Participation::isSubstantive("yes I agree completely"));
    EXPECT_TRUE(Participation::isSubstantive("yes\nI\nagree\ncompletely"));
    EXPECT_FALSE(Participation::isSubstantive("  \n "));
}

TEST(Participation, EchoNeedsNinetyPercentCommonTokens) {
    const std::string ten = "alpha bravo charlie delta echo foxtrot golf hotel india juliet";
    EXPECT_FALSE(Participation::isEcho(ten, std::nullopt));
    EXPECT_TRUE(Participation::isEcho(ten, std::string_view(ten)));
    // Nine of the ten words are shared, exactly 90%. Measured against the union of both texts it
    // would be 9 of 11 and fall short.
    EXPECT_TRUE(
        Participation::isEcho(ten, std::string_view("alpha bravo charlie delta echo foxtrot golf hotel india kilo")));
    EXPECT_FALSE(
        Participation::isEcho(ten, std::string_view("alpha bravo charlie delta echo foxtrot golf hotel lima kilo")));
    // Identical texts are still no echo when they hold nothing but marks and a lone letter.
    EXPECT_FALSE(Participation::isEcho("!! ? a", std::string_view("!! ? a")));
}

TEST(Participation, CountsSubstantiveTurnsThatEchoNobody) {
    const std::string dana = "We should ship the pricing page on Friday";
    // Two user turns repeating the same other-speaker turn: neither counts.
    TranscriptDocument echoes =
        withTurns({{"Dana", dana}, {"Me", dana}, {"me", "we should ship the pricing page on friday"}});
    SpeakerIdentity me = SpeakerIdentity::fromUserName("");
    EXPECT_EQ(Participation::substantiveTurnCount(echoes, me), 0);

    // The first turn is the user's: there is nothing to echo yet.
    TranscriptDocument first = withTurns({{"Me", dana}, {"Dana", "Agreed, Friday works for the launch"}, {"Me", "ok"}});
    // The opening turn counts and "ok" is too short, which leaves 1.
    EXPECT_EQ(Participation::substantiveTurnCount(first, me), 1);

    TranscriptDocument two = withTurns(
        {{"Dana", dana}, {"Me", "I still need the legal review first"}, {"Me", "And marketing wants one more week"}});
    EXPECT_FALSE(Participation::spoke(two, me, 3));
    EXPECT_TRUE(Participation::spoke(two, me, 2));
    EXPECT_TRUE(Participation::spoke(first, me, 0));
    EXPECT_FALSE(Participation::spoke(first, me, 2));
    // A minimum of 0 does not make an empty transcript count as spoken.
    EXPECT_FALSE(Participation::spoke(withTurns({}), me, 0));
}

} // namespace
} // namespace ostrel
