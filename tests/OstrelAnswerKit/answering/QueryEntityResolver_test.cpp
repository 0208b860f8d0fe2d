// People and folders named in a question: whole words, possessives, masking,
// exclusions, longest term first, and folded matches cut from the original.
#include "OstrelAnswerKit/QueryEntityResolver.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using Resolution = QueryEntityResolver::Resolution;

// Participants come first, then folders. The three first names here differ, so each one alone is
// enough to find its person; tests of shared names bring their own vocabulary.
const QueryVocabulary vocabulary{{"Orvane Valdt", "Mirel Brenk", "Venna Lindqvar"}, {"Sales/Renewals", "Ops"}};

// Claimed comes before excluded and both are plain string lists, so swapped arguments would still
// compile. The tests below pass an empty list for claimed when they only want exclusions.
Resolution resolve(const std::string& question, const QueryVocabulary& words = vocabulary,
                   std::vector<std::string> claimed = {}, std::vector<std::string> excluded = {}) {
    return QueryEntityResolver::resolve(question, words, claimed, excluded);
}

TEST(QueryEntityResolverTest, Questions) {
    struct Case {
        const char* question;
        std::optional<std::string> participant;
        std::optional<std::string> folder;
        const char* stripped;
        std::vector<std::string> phrases;
    };
    // The scope holds one participant, so "Orvane and Mirel" ends with Mirel Brenk although both
    // names are cut and listed in phrases. A quoted name is left alone, but only when the quote is
    // closed: in the row with a single opening mark Mirel is still found and the mark stays in the
    // text. Cutting also tidies what surrounds the name, as in "Is ready?" and "what is open?",
    // while a question without a match keeps even its double space.
    const Case cases[] = {
        {"What did Orvane Valdt say about pricing?",
         "Orvane Valdt",
         std::nullopt,
         "What did say about pricing?",
         {"Orvane Valdt"}},
        {"What did orvane say?", "Orvane Valdt", std::nullopt, "What did say?", {"orvane"}},
        {"Orvane's action items", "Orvane Valdt", std::nullopt, "action items", {"Orvane's"}},
        {"Orvane\u2019S action items", "Orvane Valdt", std::nullopt, "action items", {"Orvane\u2019S"}},
        {"Orvanes notes", std::nullopt, std::nullopt, "Orvanes notes", {}},
        {"Orvane2 notes", std::nullopt, std::nullopt, "Orvane2 notes", {}},
        {"Orvane, what is open?", "Orvane Valdt", std::nullopt, "what is open?", {"Orvane"}},
        {"Is Orvane Valdt ready ?", "Orvane Valdt", std::nullopt, "Is ready?", {"Orvane Valdt"}},
        {"Orvane and Mirel", "Mirel Brenk", std::nullopt, "and", {"Orvane", "Mirel"}},
        {"notes from Renewals", std::nullopt, "Sales/Renewals", "notes from", {"Renewals"}},
        {"Orvane in Ops", "Orvane Valdt", "Ops", "in", {"Orvane", "Ops"}},
        {"\"Mirel Brenk\" roadmap", std::nullopt, std::nullopt, "\"Mirel Brenk\" roadmap", {}},
        {"\u201cMirel\u201d roadmap", std::nullopt, std::nullopt, "\u201cMirel\u201d roadmap", {}},
        {"\u201eMirel\" roadmap", std::nullopt, std::nullopt, "\u201eMirel\" roadmap", {}},
        {"\"Mirel roadmap", "Mirel Brenk", std::nullopt, "\" roadmap", {"Mirel"}},
        {"Ops: what changed?", std::nullopt, "Ops", "what changed?", {"Ops"}},
        {"nobody  here", std::nullopt, std::nullopt, "nobody  here", {}},
        {"   ", std::nullopt, std::nullopt, "   ", {}},
    };
    for (const Case& c : cases) {
        Resolution r = resolve(c.question);
        EXPECT_EQ(r.scope.participant, c.participant) << c.question;
        EXPECT_EQ(r.scope.folder, c.folder) << c.question;
        EXPECT_EQ(r.strippedQuestion, c.stripped) << c.question;
        EXPECT_EQ(r.phrases, c.phrases) << c.question;
    }
    // An empty question must equal none() as a whole, and none() must carry a scope that narrows
    // nothing, so a question that names nobody still covers everything.
    EXPECT_EQ(resolve(""), Resolution::none());
    EXPECT_TRUE(Resolution::none().scope.isAll());
}

TEST(QueryEntityResolverTest, FirstNameAndFolderInOneQuestion) {
    QueryVocabulary words{{"Mirel Quarrow", "Orvane Valdt"}, {"Clients/Harbor"}};
    // The folder is found by its last path component, but the scope keeps the full path
    // "Clients/Harbor". The phrase keeps the possessive ending, so no stray "'s" is left in the
    // stripped question.
    Resolution r = resolve("What did Orvane's team say about Harbor pricing?", words);
    EXPECT_EQ(r.scope.participant, "Orvane Valdt");
    EXPECT_EQ(r.scope.folder, "Clients/Harbor");
    EXPECT_EQ(r.phrases, (std::vector<std::string>{"Orvane's", "Harbor"}));
    EXPECT_EQ(r.strippedQuestion, "What did team say about pricing?");
    // Two people share this first name, so it resolves to neither instead of to the first one
    // listed.
    QueryVocabulary twoMirels{{"Mirel Quarrow", "Mirel Valdt"}, {}};
    EXPECT_TRUE(resolve("Ask Mirel", twoMirels).phrases.empty());
}

TEST(QueryEntityResolverTest, AmbiguousAndShortFirstNames) {
    // Orvane is ambiguous. Al belongs to one person but is too short to stand as a first name. Ann
    // is a whole entry and must not be found inside "Annual".
    QueryVocabulary shared{{"Orvane Valdt", "Orvane Brenk", "Al Brenk", "Ann"}, {}};
    EXPECT_TRUE(resolve("What did Orvane say?", shared).phrases.empty());
    EXPECT_TRUE(resolve("What did Al say?", shared).phrases.empty());
    EXPECT_TRUE(resolve("Annual review", shared).phrases.empty());
    // A full name still decides when its first name is shared, so ambiguity drops the short term
    // and not the person.
    Resolution full = resolve("What did Orvane Brenk say?", shared);
    EXPECT_EQ(full.scope.participant, "Orvane Brenk");
}

TEST(QueryEntityResolverTest, ClaimsAndExclusions) {
    // The claim is the bare name while the question has the possessive, and the match is blocked
    // all the same. Mirel lies outside the claim and is still found.
    EXPECT_EQ(resolve("Orvane's review with Mirel", vocabulary, {"Orvane"}).phrases,
              (std::vector<std::string>{"Mirel"}));
    // A claim that overlaps a name only in part still blocks it.
    EXPECT_TRUE(resolve("What did Orvane Valdt say?", vocabulary, {"ane Va"}).phrases.empty());
    // The exclusion is written in lower case and still applies. It must also keep the shorter term
    // "Orvane" from matching inside the excluded full name, otherwise phrases would not be empty.
    Resolution excluded = resolve("What did Orvane Valdt say?", vocabulary, {}, {"orvane valdt"});
    EXPECT_TRUE(excluded.phrases.empty());
    EXPECT_EQ(excluded.strippedQuestion, "What did Orvane Valdt say?");
    EXPECT_TRUE(excluded.scope.isAll());
    // Only the excluded term is blocked: without the surname in the question, the first name still
    // leads to the same person.
    EXPECT_EQ(resolve("What did Orvane say?", vocabulary, {}, {"Orvane Valdt"}).scope.participant, "Orvane Valdt");
    // Excluding the first-name term itself.
    EXPECT_TRUE(resolve("What did Orvane say?", vocabulary, {}, {"orvane"}).phrases.empty());
}

TEST(QueryEntityResolverTest, GenericVocabularyIgnored) {
    // After the generic labels and blank entries are dropped, "Valdt" is the only usable term. The
    // question holds "you", "them" and "me" on purpose: they would be cut if the vocabulary were
    // taken as it is.
    QueryVocabulary generic{{"Speaker 2", "someone in the room", "You", "them", " ", "Valdt"}, {"Speaker 3", "", "me"}};
    Resolution r = resolve("Did you ask them about Valdt's notes for me?", generic);
    EXPECT_EQ(r.phrases, (std::vector<std::string>{"Valdt's"}));
    EXPECT_EQ(r.scope.participant, "Valdt");
    EXPECT_EQ(r.strippedQuestion, "Did you ask them about notes for me?");
}

TEST(QueryEntityResolverTest, FoldedMatchesCutTheOriginal) {
    // Folding changes lengths, since one sharp s matches two letters. Positions in the folded text
    // therefore cannot be used directly on the question; the phrases and the stripped text check
    // that the cut lands correctly in the original.
    QueryVocabulary german{{"J\u00fcrgen Stra\u00dfer", "Ren\u00e9e Kov"}, {}};
    Resolution sharp = resolve("Was sagte jurgen strasser heute?", german);
    EXPECT_EQ(sharp.phrases, (std::vector<std::string>{"jurgen strasser"}));
    EXPECT_EQ(sharp.strippedQuestion, "Was sagte heute?");
    Resolution reverse = resolve("Notes of J\u00dcRGEN STRASSER, please", german);
    EXPECT_EQ(reverse.strippedQuestion, "Notes of, please");
    // A decomposed accent in the question: the range covers the combining mark.
    Resolution combining = resolve("Ask Rene\u0301e's team", german);
    // The vocabulary has the accented letter as one code point and the question as letter plus
    // mark. Both must fold alike, and the phrase must return the question's own spelling.
    EXPECT_EQ(combining.phrases, (std::vector<std::string>{"Rene\u0301e's"}));
    EXPECT_EQ(combining.scope.participant, "Ren\u00e9e Kov");
    EXPECT_EQ(combining.strippedQuestion, "Ask team");
    // A combining mark right after a hit belongs to the word: "Reneé" is not "Rene".
    QueryVocabulary rene{{"Rene"}, {}};
    EXPECT_TRUE(resolve("Ask Rene\u0301e", rene).phrases.empty());
}

TEST(QueryEntityResolverTest, Helpers) {
    // Case and outer spaces do not matter, and the number may carry one sign.
    for (const char* label :
         {"Speaker 3", "speaker +3", "speaker -3", "speaker", "  Unknown ", "someone in marketing", "I", "them"}) {
        EXPECT_TRUE(QueryEntityResolver::isGenericLabel(label)) << label;
    }
    // "speaker" and a number that does not read as an integer: two signs, a
    // lone sign, one past the 64-bit range.
    for (const char* label : {"speaker two", "Speakers", "Orvane", "speaker 2b", "speaker +-3", "speaker -",
                              "speaker 99999999999999999999", "someone"}) {
        // "someone" is the one generic label in this list, so the comparison expects true for it
        // and false for the others.
        EXPECT_EQ(QueryEntityResolver::isGenericLabel(label), std::string(label) == "someone") << label;
    }
    // The first spelling wins over later ones that fold to the same text, blanks are dropped, and
    // the survivors are trimmed.
    EXPECT_EQ(QueryEntityResolver::uniqueFolded({"Mir\u00e9l Brenk", "mirel brenk", " \t", "\tOps "}),
              (std::vector<std::string>{"Mir\u00e9l Brenk", "Ops"}));
    using platform::TextRange;
    // A range is offset and length: {2, 3} starts at the opening mark and includes both marks. The
    // curly quote that is never closed gives no span.
    EXPECT_EQ(QueryEntityResolver::quotedSpans("a \"b\" \u201cc"), (std::vector<TextRange>{{2, 3}}));
    EXPECT_EQ(QueryEntityResolver::occurrences("ab", "abab ab", false),
              (std::vector<TextRange>{{0, 2}, {2, 2}, {5, 2}}));
    // As whole words, neither "ab" inside "abab" counts because each touches another letter. The
    // last one does, and its length of 4 takes in the possessive ending.
    EXPECT_EQ(QueryEntityResolver::occurrences("ab", "abab ab's", true), (std::vector<TextRange>{{5, 4}}));
    EXPECT_TRUE(QueryEntityResolver::occurrences("", "abc", true).empty());
}

} // namespace
} // namespace ostrel
