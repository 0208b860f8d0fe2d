// Literal search (terms, presence, scores, snippets and excerpts cut from the
// original text) and the weighted answer ranking (IDF, saturation, the
// unmatched-mass cut-off, recency, participation and ordering).
#include "OstrelMarkdownKit/RankedTranscriptSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>

#include "MultiScriptText.h"
#include "OstrelMarkdownKit/QueryTokenizer.h"
#include "OstrelMarkdownKit/RawTermFilter.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {
namespace {

using Search = RankedTranscriptSearch;
using Strings = std::vector<std::string>;
using Turns = std::vector<TranscriptDocument::Turn>;
using Items = std::vector<std::pair<std::string, TranscriptDocument>>;

// The fields not taken here (notes, summary, actionItems, keyMoments, meetingNotes) keep their
// defaults, so a test that needs one sets it on the returned document. Leaving out participants
// and date keeps participant bonuses and date ordering out of the case.
TranscriptDocument doc(std::string title, Turns turns, Strings participants = {}, std::string date = "") {
    TranscriptDocument d;
    d.title = std::move(title);
    d.turns = std::move(turns);
    d.participants = std::move(participants);
    d.date = std::move(date);
    return d;
}

// The count is in copies, not bytes: repeating a two-byte letter 200 times gives 200 characters in
// 400 bytes, which the excerpt tests rely on.
std::string repeat(const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// ---- Terms and containment -------------------------------------------------------

TEST(RankedTranscriptSearch, Terms) {
    // The quote rules sit in the middle rows. A quote opening inside a word does not split it,
    // while the closing quote ends the term, so a"b c"d gives "ab c" and "d". An unclosed quote
    // runs to the end of the query, an empty pair gives no term, and apostrophes are ordinary
    // letters. Terms that differ in case are both kept, so later stages must cope with repeats.
    const std::vector<std::pair<std::optional<std::string>, Strings>> cases = {
        {std::nullopt, {}},
        {"", {}},
        {" \n\t \u2028", {}},
        {"\u201Cbudget review\u201D Q3", {"budget review", "Q3"}},
        {"\u201Ebudget review\u201C Q3", {"budget review", "Q3"}},
        {"a\"b c\"d", {"ab c", "d"}},
        {"\"open phrase", {"open phrase"}},
        {"\"\"", {}},
        {"Hello  hello", {"Hello", "hello"}},
        {"it's 'quoted'", {"it's", "'quoted'"}},
    };
    for (const auto& [query, terms] : cases) {
        // The view stays empty for the first row, so an absent query and an empty string are
        // tested as two inputs. It points into the string held by the cases table, which outlives
        // the call.
        std::optional<std::string_view> view;
        if (query) view = *query;
        EXPECT_EQ(Search::terms(view), terms) << query.value_or("<none>");
    }
}

// The text comes first and the term second, and the order matters: "budget" does not hold
// "budgets", because containment is literal and no stemming is applied here. Folding works on both
// sides, so a sharp s meets "ss" whichever side has it. An empty term matches nothing, rather than
// everything as a plain substring test would have it.
TEST(RankedTranscriptSearch, TermMatchesIgnoresCaseAndDiacritics) {
    EXPECT_TRUE(Search::termMatches("Cr\u00E8me br\u00FBl\u00E9e", "CREME BRULEE"));
    EXPECT_TRUE(Search::termMatches("Die Stra\u00DFe", "strasse"));
    EXPECT_TRUE(Search::termMatches("STRASSE", "stra\u00DFe"));
    EXPECT_TRUE(Search::termMatches("cafe\u0301", "caf\u00E9"));
    EXPECT_FALSE(Search::termMatches("anything", ""));
    EXPECT_FALSE(Search::termMatches("budget", "budgets"));
}

// ---- Excerpts ----------------------------------------------------------------------

TEST(RankedTranscriptSearch, ExcerptMarksFollowTheWindow) {
    const std::string longTail = repeat("x", 200);
    // Hit 10 characters from the start: no leading mark, a trailing one.
    std::string text = repeat("a", 10) + "HIT" + longTail;
    // The window would start at 10 - 90, so it is clamped to 0 and gets no leading mark. It ends
    // at 13 + 90 = 103 of 213 characters, so the tail is cut and marked.
    EXPECT_EQ(Search::excerpt(text, std::string_view("hit"), 90), repeat("a", 10) + "HIT" + repeat("x", 90) + "\u2026");
    // Fewer than 90 characters each side: no marks.
    EXPECT_EQ(Search::excerpt("short HIT text", std::string_view("hit"), 90), "short HIT text");
    // Exactly 90 before: the window reaches the start, so no mark.
    text = repeat("b", 90) + "HIT";
    EXPECT_EQ(Search::excerpt(text, std::string_view("hit"), 90), text);
    // One character more than the context: the window now starts at 1, drops one "b", and the
    // leading mark appears. Together with the case above this pins the boundary to the character.
    text = repeat("b", 91) + "HIT";
    EXPECT_EQ(Search::excerpt(text, std::string_view("hit"), 90), "\u2026" + repeat("b", 90) + "HIT");
    // Trimming does not remove marks the window decided.
    text = "abc   HIT   def";
    // The hit is given as position 6, length 3, so with a context of 3 the window covers
    // characters 3 to 12 of 15. That is HIT with three spaces on either side. The spaces are
    // trimmed away, but both marks stay because the window itself stopped short of both ends.
    EXPECT_EQ(Search::excerpt(text, platform::TextRange{6, 3}, 3), "\u2026HIT\u2026");
}

TEST(RankedTranscriptSearch, ExcerptWithoutTheTermIsTheTextsStart) {
    std::string text = repeat("\u00E9", 200); // two bytes each: counted as characters
    // Without a hit the excerpt is the first 2 * 90 = 180 characters, and no mark is added
    // although 20 more follow. Counting bytes would have stopped at 90 letters.
    EXPECT_EQ(Search::excerpt(text, std::string_view("zzz"), 90), repeat("\u00E9", 180));
    // This path does not trim either: the outer spaces come back unchanged, unlike in an excerpt
    // cut around a hit.
    EXPECT_EQ(Search::excerpt("  short  ", std::string_view("zzz"), 90), "  short  ");
}

TEST(RankedTranscriptSearch, FoldedHitsAreCutFromTheOriginal) {
    // "ß" folds to two letters, "é" may be written with a combining mark, and
    // an emoji with a skin-tone modifier is one character.
    const std::string text = "Die Stra\u00DFe ist lang";
    // The folded hit is seven letters long but covers six characters of the original, so its range
    // has to be mapped back before the context is counted. Two characters on each side then give
    // "e " and " i". Using folded offsets directly would shift the right edge.
    EXPECT_EQ(Search::excerpt(text, std::string_view("STRASSE"), 2), "\u2026e Stra\u00DFe i\u2026");
    // The letter and its combining mark count as one character, so a context of 1 reaches the
    // spaces on both sides, which are then trimmed. Cutting between the two code points would
    // leave the accent behind.
    EXPECT_EQ(Search::excerpt("un cafe\u0301 noir", std::string_view("CAF\u00C9"), 1), "\u2026cafe\u0301\u2026");
    // The two characters before the hit are the space and the whole emoji with its modifier.
    // Counting code points would keep the modifier and lose the hand it belongs to. The window
    // reaches the end of the text, so there is no trailing mark.
    EXPECT_EQ(Search::excerpt("ok \U0001F44D\U0001F3FD done", std::string_view("DONE"), 2),
              "\u2026\U0001F44D\U0001F3FD done");

    TranscriptDocument d =
        doc("t", {{"Ana", "we walked down the Stra\u00DFe to the na\u00EFve caf\u00E9 \U0001F600 yesterday"}});
    // Both terms are in the same turn, so that turn counts once and gives one snippet. The second
    // term finds no unused turn and no body field to fall back on.
    auto match = Search::match(d, {"strasse", "NAIVE CAFE"});
    ASSERT_TRUE(match);
    EXPECT_EQ(match->matchingTurns, 1);
    EXPECT_EQ(match->snippets,
              (Strings{"**Ana:** we walked down the Stra\u00DFe to the na\u00EFve caf\u00E9 \U0001F600 yesterday"}));
}

// ---- match ---------------------------------------------------------------------------

TEST(RankedTranscriptSearch, MatchNeedsEveryTermSomewhere) {
    TranscriptDocument d = doc("Budget sync", {{"Dana", "We cut travel."}, {"Lee", "And hiring."}}, {"Dana Ortiz"});
    d.meetingNotes = "Only here: ravioli";
    // No terms means no match, not a match of everything. The reference matcher further down does
    // not cover this case.
    EXPECT_FALSE(Search::match(d, {}));
    EXPECT_FALSE(Search::match(d, {"ravioli"})); // meetingNotes is not searched
    EXPECT_FALSE(Search::match(d, {"Lee"}));     // nor are speaker labels
    EXPECT_FALSE(Search::match(d, {"travel", "absent"}));

    auto participant = Search::match(d, {"ortiz"});
    ASSERT_TRUE(participant);
    // The expected values are score, matching turns and snippets. A term held by a participant's
    // name alone earns the participant bonus of 2, and names yield no snippet, so a valid match
    // can have an empty snippet list.
    EXPECT_EQ(*participant, (Search::DocumentMatch{2, 0, {}}));
}

TEST(RankedTranscriptSearch, MatchScores) {
    TranscriptDocument d = doc("Pricing review", {{"A", "pricing is up"}, {"B", "no"}, {"C", "PRICING again"}});
    auto m = Search::match(d, {"pricing"});
    ASSERT_TRUE(m);
    // Two matching turns plus the title bonus of 3 make 5. The single term places one snippet,
    // from the first turn that holds it, even though a later turn matches too.
    EXPECT_EQ(m->score, 5);
    EXPECT_EQ(m->matchingTurns, 2);
    EXPECT_EQ(m->snippets, (Strings{"**A:** pricing is up"}));

    TranscriptDocument one = doc("x", {{"A", "alpha and beta together"}});
    m = Search::match(one, {"alpha", "beta"});
    ASSERT_TRUE(m);
    // Turns are counted, not term occurrences: two terms met in one turn add 1 to the score, not
    // 2.
    EXPECT_EQ(m->matchingTurns, 1);
    EXPECT_EQ(m->score, 1);
}

TEST(RankedTranscriptSearch, MatchIgnoresCaseAndDiacriticsInEveryField) {
    // The rows are the text, the term and whether it should be found. The first two make a scan
    // meet "budge" and then a wrong character: in one the full word follows and must still be
    // found, in the other the near miss simply repeats. "bud" ends before the term does.
    const std::vector<std::tuple<std::string, std::string, bool>> cases = {
        {"bUdGe BuDgEt", "budget", true}, {"budgeXbudgE", "budget", false}, {"BUDGET", "B\u00FCdget", true},
        {"bud", "budget", false},         {"Stra\u00DFe", "STRASSE", true}, {"na\u00EFve", "NAIVE", true},
        {"\U0001F44D ok", "OK", true},    {"ok", "\U0001F44D", false},
    };
    for (const auto& [said, term, found] : cases) {
        EXPECT_EQ(Search::match(doc("x", {{"A", said}}), {term}).has_value(), found) << said << " / " << term;
        // The same text is tried as a title in a document without turns, because a title is
        // matched apart from the turns and must follow the same folding rules.
        EXPECT_EQ(Search::match(doc(said, {}), {term}).has_value(), found) << said << " / " << term;
    }
}

TEST(RankedTranscriptSearch, MatchSnippets) {
    TranscriptDocument four =
        doc("x", {{"A", "one alpha"}, {"B", "two beta"}, {"C", "three gamma"}, {"D", "four delta"}});
    auto m = Search::match(four, {"alpha", "beta", "gamma", "delta"});
    ASSERT_TRUE(m);
    // Four terms could each place a snippet from a turn of their own, but the list stops at three,
    // in the order of the terms, so the one for "delta" is dropped.
    EXPECT_EQ(m->snippets, (Strings{"**A:** one alpha", "**B:** two beta", "**C:** three gamma"}));

    // Both terms only in one turn: the second falls back to the first body
    // field holding it, in the order notes, summary, action items, key moments.
    TranscriptDocument shared = doc("x", {{"A", "alpha meets beta"}});
    // "alpha" claims the only turn, so "beta" has to look in the body fields. Both of these hold
    // it, and the snippet must come from the action items because they are looked at before the
    // key moments.
    shared.actionItems = "- beta follow-up";
    shared.keyMoments = "beta again";
    m = Search::match(shared, {"alpha", "beta"});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->snippets, (Strings{"**A:** alpha meets beta", "- beta follow-up"}));
    // With the body fields empty, "beta" has nowhere left to be cut from. It still counts as
    // present through the turn, so the match stands with one snippet fewer than it has terms.
    shared.actionItems.clear();
    shared.keyMoments.clear();
    m = Search::match(shared, {"alpha", "beta"});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->snippets, (Strings{"**A:** alpha meets beta"}));
}

// The literal match as the rule reads, one containment test per field and
// term, with no shortcut: the reference for the match over any script.
std::optional<Search::DocumentMatch> literalReference(const TranscriptDocument& d, const Strings& terms) {
    // The order of this list is part of the rule: the snippet fallback below takes the first body
    // that holds the term. The pointers refer to fields of the caller's document, so nothing is
    // copied.
    const std::vector<const std::string*> bodies = {&d.notes, &d.summary, &d.actionItems, &d.keyMoments};
    auto inTitle = [&](const std::string& t) { return Search::termMatches(d.title, t); };
    auto inParticipant = [&](const std::string& t) {
        return std::any_of(d.participants.begin(), d.participants.end(),
                           [&](const std::string& p) { return Search::termMatches(p, t); });
    };
    // Presence is decided for all terms before anything is counted, so one absent term ends the
    // match. With an empty term list this loop would let the document through with a score of 0,
    // where match reports none, so callers must pass at least one term.
    for (const std::string& t : terms) {
        bool found = inTitle(t) || inParticipant(t);
        for (const auto& turn : d.turns) found = found || Search::termMatches(turn.text, t);
        for (const std::string* body : bodies) found = found || Search::termMatches(*body, t);
        if (!found) return std::nullopt;
    }
    Search::DocumentMatch m;
    for (const auto& turn : d.turns) {
        if (std::any_of(terms.begin(), terms.end(),
                        [&](const std::string& t) { return Search::termMatches(turn.text, t); }))
            ++m.matchingTurns;
    }
    // The bonuses are flat: title and participants each add theirs once, however many terms or
    // names match.
    m.score = m.matchingTurns + (std::any_of(terms.begin(), terms.end(), inTitle) ? Search::titleBonus : 0) +
              (std::any_of(terms.begin(), terms.end(), inParticipant) ? Search::participantBonus : 0);
    // A turn may supply one snippet. A repeated term therefore moves on to the next unused turn
    // that holds it: "budget budget" over two such turns cuts both. A matcher that skips repeats
    // has to reproduce this.
    std::vector<bool> used(d.turns.size(), false);
    Strings missed;
    for (const std::string& t : terms) {
        if (m.snippets.size() >= Search::maxSnippets) break;
        bool placed = false;
        for (size_t i = 0; i < d.turns.size() && !placed; ++i) {
            if (used[i] || !Search::termMatches(d.turns[i].text, t)) continue;
            used[i] = placed = true;
            m.snippets.push_back("**" + d.turns[i].speaker + ":** " +
                                 Search::excerpt(d.turns[i].text, std::string_view(t), Search::excerptContext));
        }
        // Terms without a turn are set aside instead of being served at once, so turn snippets
        // come before body snippets even when a later term produced them.
        if (!placed) missed.push_back(t);
    }
    // Bodies are not marked as used, so two missed terms may cut from the same field. A term found
    // just in the title or a participant's name passes through here without adding a snippet.
    for (const std::string& t : missed) {
        if (m.snippets.size() >= Search::maxSnippets) break;
        for (const std::string* body : bodies) {
            if (!Search::termMatches(*body, t)) continue;
            m.snippets.push_back(Search::excerpt(*body, std::string_view(t), Search::excerptContext));
            break;
        }
    }
    return m;
}

// Documents whose every field is text from many scripts, searched for words
// cut from their own folded or original text and for fixed words, agree with
// the reference in presence, counts, score and snippets.
TEST(RankedTranscriptSearch, MatchOverManyScriptsAgreesWithTheReference) {
    // The fixed seed makes a failing round repeatable when the same test binary is run again.
    std::mt19937 random(4545);
    auto field = [&](size_t most) { return test::multiScriptText(random, random() % (most + 1)); };
    const Strings fixed = {"pricing", "strasse", "\u00DF", "istanbul", "\u03C3", "e", "\u4F1A\u8B70", "\u0915"};
    size_t differences = 0;
    std::string first;
    for (int round = 0; round < 1500; ++round) {
        TranscriptDocument d = doc(field(4), {}, {field(3), field(3)});
        for (size_t i = 0, n = random() % 6; i < n; ++i) d.turns.push_back({"S" + std::to_string(i), field(20)});
        d.notes = field(6);
        d.keyMoments = field(6);
        Strings terms = {fixed[random() % fixed.size()]};
        const std::string source = d.turns.empty() ? d.title : d.turns[random() % d.turns.size()].text;
        // Cutting from the folded text gives terms that often differ from the original in case or
        // marks, while cutting from the original keeps its spelling. Both kinds must find their
        // way back to the source.
        const std::string cut = random() % 2 ? platform::text::folded(source) : source;
        // The check is needed because an empty source would make the remainder below divide by
        // zero.
        if (!cut.empty()) {
            const size_t at = random() % cut.size();
            // The cut is by bytes, one to eight of them, so it can split a character. Such pieces
            // fail the UTF-8 check and are dropped, as are pieces that were nothing but white
            // space, leaving the fixed word as the sole term.
            const std::string piece(platform::text::trimWhitespaceAndNewlines(cut.substr(at, 1 + random() % 8)));
            if (!piece.empty() && platform::text::isValidUTF8(piece)) terms.push_back(piece);
        }
        if (random() % 3 == 0) std::swap(terms.front(), terms.back());
        // The counter is raised only when the results differ, and the first such source is kept
        // for the message. One summary at the end replaces what could be 1500 separate failures.
        if (Search::match(d, terms) != literalReference(d, terms) && differences++ == 0) first = source;
    }
    EXPECT_EQ(differences, 0u) << "first: " << first;
}

// Fields beyond ASCII met by ASCII terms (held only by a folding, held as
// they stand, or held against a mark that joins the last letter) and by
// terms beyond ASCII, in every order of terms and turns, so that each field
// is tested first by either kind: every depth agrees with the reference, as
// does matching with the terms folded once beforehand.
TEST(RankedTranscriptSearch, FieldsBeyondASCIIAgreeWithTheReferenceForEitherKindOfTerm) {
    Turns turns = {{"A", "Die Stra\u00DFe ist gesperrt."},
                   {"B", "Strasse\u0301 und Ma\u00DFe"},
                   {"C", "L\u00F6sung f\u00FCr die Gr\u00F6\u00DFe"},
                   {"D", "plain ascii strasse"},
                   {"E", "\u00C9tage, STRASSE und mehr"}};
    const std::vector<Strings> queries = {{"strasse"},
                                          {"Stra\u00DFe"},
                                          {"gr\u00F6\u00DFe", "strasse"},
                                          {"strasse", "gr\u00F6\u00DFe"},
                                          {"STRASSE", "strasse"},
                                          {"masse", "etage"},
                                          {"gesperrt"},
                                          {"l\u00F6sung", "ana"},
                                          {"ss"},
                                          {"jurgen"},
                                          {"absent", "strasse"},
                                          {"\u00E9tage strasse"}};
    using Depth = Search::MatchDepth;
    // Five turns and five rotations put each turn first once. The rotation happens at the end of
    // the body, after the document has taken its copy of the turns.
    for (size_t rotation = 0; rotation < turns.size(); ++rotation) {
        TranscriptDocument d = doc("Stra\u00DFenbau", turns, {"J\u00FCrgen Stra\u00DFer", "Ana"});
        d.notes = "Ma\u00DFnahme: STRASSE";
        for (const Strings& terms : queries) {
            SCOPED_TRACE(std::to_string(rotation) + ": " + terms.front());
            const std::optional<Search::DocumentMatch> expected = literalReference(d, terms);
            EXPECT_EQ(Search::match(d, terms), expected);
            // The folded list is made from the same terms, and both are passed together: the
            // folded forms are compared while the originals are still at hand.
            const Strings folded = Search::foldedTerms(terms);
            EXPECT_EQ(Search::match(d, terms, folded, Depth::full), expected);
            // At the score depth the count and the score have to agree with the full match.
            // Snippets are left out of the comparison, as this depth is not held to them.
            const std::optional<Search::DocumentMatch> scored = Search::match(d, terms, folded, Depth::score);
            ASSERT_EQ(scored.has_value(), expected.has_value());
            if (scored) {
                EXPECT_EQ(scored->score, expected->score);
                EXPECT_EQ(scored->matchingTurns, expected->matchingTurns);
            }
            // At the presence depth just the yes or no is compared, so a caller should not read
            // scores or snippets from such a result on the strength of this test.
            EXPECT_EQ(Search::match(d, terms, Depth::presence).has_value(), expected.has_value());
        }
        std::rotate(turns.begin(), turns.begin() + 1, turns.end());
    }
}

// A query that gives its terms again (a pasted query, "budget budget ...",
// forms that fold alike) matches, scores and cuts snippets as the reference
// does, and a term given tens of thousands of times over a long transcript
// costs what the term alone costs: one pass, not one per repeat, which took
// the search tool minutes.
TEST(RankedTranscriptSearch, ATermGivenAgainMatchesAsTheReferenceInOnePass) {
    std::mt19937 random(5757);
    // The first three words fold to one term and the accented pair to another, so a query can
    // repeat itself without two equal strings. "ana" is also a participant, which brings the
    // participant bonus into play.
    const Strings words = {"budget", "Budget", "BUDGET", "roadmap", "café", "cafe", "q3", "ana"};
    size_t differences = 0;
    for (int round = 0; round < 2000; ++round) {
        TranscriptDocument d = doc(random() % 3 ? "Weekly sync" : "Budget review", {}, {"Ana", "Bo"});
        for (size_t i = 0, n = random() % 8; i < n; ++i) {
            std::string text;
            for (size_t w = 0, k = 1 + random() % 4; w < k; ++w) text += words[random() % words.size()] + " and ";
            d.turns.push_back({i % 2 ? "Ana" : "Bo", text});
        }
        if (random() % 2) d.notes = words[random() % words.size()] + " in the notes";
        Strings terms;
        // A query has one to nine terms drawn from eight words, so a query of nine must hold a
        // repeat and shorter ones often do.
        for (size_t t = 0, n = 1 + random() % 9; t < n; ++t) terms.push_back(words[random() % words.size()]);
        if (Search::match(d, terms) != literalReference(d, terms)) ++differences;
    }
    EXPECT_EQ(differences, 0u);

    TranscriptDocument longOne = doc("Weekly sync", {}, {"Ana", "Bo"});
    for (int i = 0; i < 3000; ++i)
        longOne.turns.push_back({i % 2 ? "Ana" : "Bo", "We went over item " + repeat("x", 40)});
    longOne.turns.push_back({"Ana", "The budget is fine."});
    longOne.notes = repeat("Long notes without the word. ", 4000);
    // Testing each copy against each turn would mean 40,000 * 3,001, about 120 million turn
    // checks, besides the long notes. The word is in the last turn alone, so the repeats find no
    // unused turn and the result must equal that of the single term, snippets included.
    const Strings pasted(40000, "budget");
    const std::optional<Search::DocumentMatch> once = Search::match(longOne, {"budget"});
    ASSERT_TRUE(once);
    EXPECT_EQ(Search::match(longOne, pasted), once);
    // The raw filter is given the same repeated list and must still tell the two sentences apart.
    EXPECT_TRUE(RawTermFilter(pasted).mayMatch("The budget is fine."));
    EXPECT_FALSE(RawTermFilter(pasted).mayMatch("The roadmap is fine."));
}

TEST(RankedTranscriptSearch, PlaceholderNotesAreSearchedAsStored) {
    TranscriptDocument d = doc("x", {{"A", "hello"}});
    d.notes = "_(User-added context. Empty until the user types here in the Library window.)_";
    // The term is one phrase with a space in it, passed directly rather than split by terms. The
    // placeholder gets no special treatment, and the snippet is the whole note because the window
    // covers it.
    auto m = Search::match(d, {"library window"});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->snippets, (Strings{d.notes}));
}

TEST(RankedTranscriptSearch, RankOrdersByScoreKeepingTies) {
    Items items = {
        {"one", doc("x", {{"A", "budget"}})},
        {"none", doc("x", {{"A", "nothing"}})},
        {"title", doc("Budget", {{"A", "budget"}})},
        {"two", doc("x", {{"A", "budget"}})},
    };
    auto hits = Search::rank(items, std::string_view("budget"));
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].id, "title");
    // One matching turn plus the title bonus of 3 gives 4, which lifts this item above "one"
    // although it comes later in the input. The other two score 1 each and keep their input order.
    EXPECT_EQ(hits[0].match.score, 4);
    EXPECT_EQ(hits[1].id, "one");
    EXPECT_EQ(hits[2].id, "two");
    EXPECT_EQ(hits[1].document, items[0].second);
    EXPECT_TRUE(Search::rank(items, std::nullopt).empty());
    EXPECT_TRUE(Search::rank(items, std::string_view("  ")).empty());

    // The id type is the caller's choice: integers work as well as strings and come back unchanged
    // in the hits.
    std::vector<std::pair<int, TranscriptDocument>> numbered = {{7, items[0].second}};
    EXPECT_EQ(Search::rank(numbered, std::string_view("BUDGET")).at(0).id, 7);
}

// ---- Answer ranking --------------------------------------------------------------------

Search::AnswerRankOptions plain(double k = 0) {
    // This is the neutral setting the ranking tests start from. Without IDF each keyword weighs 1.
    // A limit of 1 cannot be exceeded by a share, so the cut-off drops nothing. With k at 0 a
    // found keyword adds exactly its weight, however often it occurs.
    Search::AnswerRankOptions options;
    options.useIDF = false;
    options.tfSaturationK = k;
    options.unmatchedMassLimit = 1;
    return options;
}

// These transcripts lack the rare keywords of the tests. They raise the total that the IDF weights
// depend on without becoming hits for those words.
Items filler(size_t count) {
    Items items;
    for (size_t i = 0; i < count; ++i) items.push_back({"f" + std::to_string(i), doc("x", {{"A", "filler report"}})});
    return items;
}

TEST(RankedTranscriptSearch, IdfWeightsAndMissingShareOfTheWorkedExample) {
    // Ten transcripts: "alpha" in four, "bravo" in two, "zulu" in none.
    Items items;
    for (int i = 0; i < 4; ++i) items.push_back({"a" + std::to_string(i), doc("x", {{"A", "alpha report"}})});
    for (int i = 0; i < 2; ++i) items.push_back({"b" + std::to_string(i), doc("x", {{"A", "bravo report"}})});
    for (auto& item : filler(4)) items.push_back(item);

    Search::AnswerRankOptions options = plain(0); // k 0: a matched keyword contributes its weight
    options.useIDF = true;
    options.unmatchedMassLimit = 0.5;
    // A weight is 1 + ln((transcripts + 1) / (holders + 1)). That gives 1 + ln(11/5) = 1.7885 for
    // "alpha" and 1 + ln(11/3) = 2.2993 for "bravo". The rarer word wins, so the two b items come
    // before the four a items despite their later place in the input, and ties keep input order.
    auto hits = Search::answerRank(items, "alpha bravo zulu", options);
    ASSERT_EQ(hits.size(), 6u);
    EXPECT_EQ(hits[0].id, "b0");
    EXPECT_EQ(hits[1].id, "b1");
    EXPECT_EQ(hits[2].id, "a0");
    EXPECT_EQ(hits[5].id, "a3");
    EXPECT_NEAR(hits[0].relevance, 2.2993, 1e-4);
    EXPECT_NEAR(hits[2].relevance, 1.7885, 1e-4);
    EXPECT_EQ(hits[0].matchedKeywords, 1);

    // The missing share is 3.3979 / (1.7885 + 2.2993 + 3.3979) = 0.4539.
    options.unmatchedMassLimit = 0.4539;
    EXPECT_TRUE(Search::answerRank(items, "alpha bravo zulu", options).empty());
    options.unmatchedMassLimit = 0.4540;
    // All six hits pass or fail together: the share counts keywords that no transcript holds, not
    // those a single transcript lacks. An a item lacks "bravo" as well and is still kept.
    EXPECT_EQ(Search::answerRank(items, "alpha bravo zulu", options).size(), 6u);
    // With only "zulu" missing beside one found keyword, the share is above 0.5.
    options.unmatchedMassLimit = 0.5;
    // The share here is 3.3979 / (1.7885 + 3.3979) = 0.655. Losing "bravo" from the query shrinks
    // the found weight while the missing weight stays the same.
    EXPECT_TRUE(Search::answerRank(items, "alpha zulu", options).empty());
    // The weight of a keyword found nowhere is 1 + ln(11).
    options.unmatchedMassLimit = 1;
    // The limit of 1 lets the query through in spite of its missing keyword. "filler" is in four
    // of the ten transcripts, hence 11 / 5, and "zulu" adds nothing to the relevance.
    EXPECT_NEAR(Search::answerRank(items, "zulu filler", options).at(0).relevance, 1 + std::log(11.0 / 5.0), 1e-9);
}

TEST(RankedTranscriptSearch, CutOffOnlyWithIdfAndSeveralKeywords) {
    Items items = {{"a", doc("x", {{"A", "alpha bravo"}})}};
    Search::AnswerRankOptions options = plain(1.5);
    // With IDF on, the first query would be dropped at this limit: in a single transcript "alpha"
    // weighs 1 and "zulu" 1 + ln 2, a missing share of 0.63.
    options.unmatchedMassLimit = 0;
    EXPECT_EQ(Search::answerRank(items, "alpha zulu", options).size(), 1u); // IDF off
    options.useIDF = true;
    EXPECT_EQ(Search::answerRank(items, "alpha", options).size(), 1u); // one keyword
    // Both keywords are present, so the missing share is 0, and that still exceeds -0.1. A
    // negative limit therefore empties the result even for a perfect match.
    options.unmatchedMassLimit = -0.1;
    EXPECT_TRUE(Search::answerRank(items, "alpha bravo", options).empty()); // below 0: always
}

TEST(RankedTranscriptSearch, SaturationCurve) {
    auto relevanceFor = [](size_t occurrences, double k) {
        Items items = {{"a", doc("x", {{"A", repeat("budget ", occurrences)}})}};
        return Search::answerRank(items, "budget", plain(k)).at(0).relevance;
    };
    // The curve is tf * (k + 1) / (tf + k). For k = 1.5, one occurrence gives 2.5 / 2.5 = 1, three
    // give 7.5 / 4.5 and ten give 25 / 11.5. It approaches k + 1 = 2.5, so repetition alone cannot
    // outweigh other keywords without bound.
    EXPECT_NEAR(relevanceFor(1, 1.5), 1.0, 1e-4);
    EXPECT_NEAR(relevanceFor(3, 1.5), 1.6667, 1e-4);
    EXPECT_NEAR(relevanceFor(10, 1.5), 2.1739, 1e-4);
    EXPECT_DOUBLE_EQ(relevanceFor(10, 0), 1.0);
    // A k of 0 or less counts a found keyword as 1. Put into the formula, -2 would give 10 * -1 /
    // 8, a negative relevance for a transcript that does match.
    EXPECT_DOUBLE_EQ(relevanceFor(10, -2), 1.0);
}

TEST(RankedTranscriptSearch, TitleAndParticipantOccurrencesWeighMore) {
    Items items = {{"title", doc("Budget", {{"A", "nothing"}})}, {"people", doc("x", {{"A", "no"}}, {"Budget Team"})}};
    auto hits = Search::answerRank(items, "budget", plain(1.5));
    ASSERT_EQ(hits.size(), 2u);
    // One occurrence in the title counts as three and one in a participant's name as two, before
    // saturation. The relevances are then about 1.667 and 1.429, and the match scores of 3 and 2
    // show the same weights.
    EXPECT_EQ(hits[0].id, "title"); // tf 3
    EXPECT_NEAR(hits[0].relevance, 3 * 2.5 / 4.5, 1e-12);
    EXPECT_EQ(hits[0].match, (Search::DocumentMatch{3, 0, {}}));
    EXPECT_NEAR(hits[1].relevance, 2 * 2.5 / 3.5, 1e-12); // tf 2
    EXPECT_EQ(hits[1].matchedKeywords, 1);
    EXPECT_EQ(hits[1].match, (Search::DocumentMatch{2, 0, {}}));
}

TEST(RankedTranscriptSearch, KeywordsMeetEveryWrittenForm) {
    // The question's stem and the transcript's word are spelled differently.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"company", "Two companies merged"},
        {"decide", "The decisions are final"},
        {"priority", "Please prioritize this"},
        {"planning", "We planned it"},
        {"obrien", "O'Brien's plan"},
        {"strasse", "Die Stra\u00DFe"},
        {"caf\u00E9", "Cafe\u0301 au lait"},
        {"naive", "a NA\u00CFVE idea"},
        {"1:1", "our one-on-one"},
        {"one-on-one", "every 1:1s"},
        {"team", "the team's goals"},
    };
    for (const auto& [question, said] : cases) {
        // The second transcript holds none of the keywords, so a stem that matched too freely
        // would show up as a second hit.
        Items items = {{"a", doc("x", {{"A", said}})}, {"b", doc("x", {{"A", "nothing to see"}})}};
        auto hits = Search::answerRank(items, question, plain(1.5));
        ASSERT_EQ(hits.size(), 1u) << question;
        EXPECT_EQ(hits[0].id, "a");
    }
}

// A transcript is a hit exactly when some keyword's stems occur in the tokens
// of one of its searched fields, however the words are spelled.
TEST(RankedTranscriptSearch, HitsAreTheTranscriptsWhoseTokensHoldAKeyword) {
    // Besides real variants the list holds near misses: a dotted "P.R.I.C.E", the fragments "pri"
    // and "ce", lone punctuation and a bare possessive. They would expose a search that looked
    // through raw text instead of comparing tokens.
    const Strings vocabulary = {
        "companies", "company",   "decisions",  "decided",   "O'Brien's",     "obrien",     "Stra\u00DFe",
        "STRASSE",   "caf\u00E9", "Cafe\u0301", "1:1",       "one-on-one",    "prioritize", "priorities",
        "planning",  "planned",   "don't",      "team's",    "budget-review", "budget",     "review",
        "price",     "changes",   "e.g.",       "x_y",       "3.14",          "notes",      "a",
        "the",       "-",         "\u2019s",    "P.R.I.C.E", "pri",           "ce",
    };
    const Strings questions = {
        "companies",      "decide",
        "obrien strasse", "caf\u00E9",
        "1:1s",           "prioritise planning",
        "dont",           "\"price changes\"",
        "budget review",  "price",
        "x_y 3.14",       "notes",
        "pri ce",
    };
    std::mt19937 random(3);
    auto text = [&](size_t words) {
        std::string out;
        for (size_t i = 0; i < words; ++i) {
            out += vocabulary[random() % vocabulary.size()];
            out += random() % 5 == 0 ? ", " : " ";
        }
        return out;
    };
    Items items;
    for (int i = 0; i < 60; ++i) {
        TranscriptDocument d = doc(text(2), {{"A", text(4)}, {"B", text(3)}}, {text(1)});
        d.summary = random() % 2 ? text(3) : "";
        // The words come from the same vocabulary, so a ranking that did read this field would
        // report hits the expectation below does not have.
        d.meetingNotes = text(3); // never searched
        items.push_back({std::to_string(i), d});
    }
    for (const std::string& question : questions) {
        std::vector<Strings> keywords;
        for (const std::string& keyword : QueryTokenizer::keywords(question)) {
            Strings stems;
            // A keyword from a quoted phrase or a compound arrives as several stems joined by
            // spaces. They are split here because count takes them as a sequence.
            for (const std::string& piece : platform::text::split(keyword, " ")) stems.push_back(piece);
            keywords.push_back(stems);
        }
        auto hits = Search::answerRank(items, question, plain(1.5));
        for (const auto& item : items) {
            const std::string& id = item.first;
            const TranscriptDocument& d = item.second;
            Strings fields = {d.notes, d.summary, d.actionItems, d.keyMoments, d.title};
            for (const auto& turn : d.turns) fields.push_back(turn.text);
            for (const auto& name : d.participants) fields.push_back(name);
            int64_t found = 0;
            for (const Strings& stems : keywords) {
                bool any = false;
                // Each field is tokenized by itself, so a phrase cannot be completed by the last
                // word of one turn and the first word of the next.
                for (const std::string& field : fields)
                    any = any || QueryTokenizer::count(stems, QueryTokenizer::tokens(field)) > 0;
                found += any;
            }
            auto hit = std::find_if(hits.begin(), hits.end(), [&](const auto& h) { return h.id == id; });
            // The equivalence holds because the plain options have no cut-off in effect. With IDF
            // and a lower limit, a transcript holding a keyword could still be dropped.
            ASSERT_EQ(hit != hits.end(), found > 0) << question << " in " << id;
            if (hit != hits.end()) {
                EXPECT_EQ(hit->matchedKeywords, found) << question << " in " << id;
            }
        }
    }
}

TEST(RankedTranscriptSearch, QuotedPhraseNeedsAdjacentStems) {
    // All three transcripts hold both stems. They differ in order and distance: one has them
    // reversed with a word between, and one has them in order but parted by "and", which still
    // breaks the phrase.
    Items items = {
        {"apart", doc("x", {{"A", "changes in price"}})},
        {"adjacent", doc("x", {{"A", "the Price Changes today"}})},
        {"between", doc("x", {{"A", "price and changes"}})},
    };
    auto hits = Search::answerRank(items, "\"price changes\"", plain(1.5));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].id, "adjacent");
    EXPECT_EQ(hits[0].match.snippets, (Strings{"**A:** the Price Changes today"}));
}

TEST(RankedTranscriptSearch, AnswerSnippets) {
    TranscriptDocument d = doc("x", {{"Dana", "pricing and the launch plan"}, {"Lee", "unrelated"}});
    d.summary = "The launch moved to May.";
    Items items = {{"a", d}};
    // "pricing" takes Dana's turn, and "launch" has no other turn, so it falls back to the
    // summary. This is the same rule as in the literal match, applied to stems.
    auto hits = Search::answerRank(items, "pricing launch", plain(1.5));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].match.snippets, (Strings{"**Dana:** pricing and the launch plan", "The launch moved to May."}));
    EXPECT_EQ(hits[0].match.matchingTurns, 1);

    // The list holds its own copy of the document, so the summary is cleared there. Changing d at
    // this point would have no effect.
    items[0].second.summary.clear();
    hits = Search::answerRank(items, "pricing launch", plain(1.5));
    EXPECT_EQ(hits.at(0).match.snippets, (Strings{"**Dana:** pricing and the launch plan"}));

    // Long turns are cut around the stems that matched.
    items = {{"long", doc("x", {{"Ana", repeat("filler ", 30) + "Decisions were taken" + repeat(" more", 30)}})}};
    hits = Search::answerRank(items, "decided", plain(1.5));
    ASSERT_EQ(hits.size(), 1u);
    const std::string& snippet = hits[0].match.snippets.at(0);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(snippet.rfind("**Ana:** \u2026", 0), 0u);
    EXPECT_NE(snippet.find("Decisions were taken"), std::string::npos);
}

TEST(RankedTranscriptSearch, RecencyFactor) {
    platform::Instant now = platform::Calendar::utc().date(2026, 12, 14).value();
    // The factor is 2^(-age / halfLife): 14 days give 0.5 and 28 give 0.25, and the time of day is
    // ignored. Future or unreadable dates and a missing or non-positive half-life give 1, so
    // nothing is penalized for lacking a usable date. "2026--11-30" is read from its first ten
    // characters as 3 November, 41 days back. For 1582 the power is too small for a double and
    // becomes 0.
    const std::vector<std::tuple<std::string, std::optional<double>, double>> cases = {
        {"2026-11-30", 14, 0.5},
        {"2026-11-16", 14, 0.25},
        {"2026-11-30 10:00", 14, 0.5},
        {"2026-12-20", 14, 1},
        {"2026/11/30", 14, 1},
        {"", 14, 1},
        {"2026-11-30", std::nullopt, 1},
        {"2026-11-30", 0, 1},
        {"2026-11-30", -3, 1},
        {"2026-12-14", 14, 1},
        {"30-11-2026", 14, 1},
        // The plain form is read in place; what follows the day must not
        // join its last digit, and a gap in it is read as the split reads it.
        {"2026-11-30T09:00:00Z", 14, 0.5},
        {"2026-11-30\u0301", 14, 1},
        {"2026-11-3\u00e9", 14, 1},
        {"2026-02-30", 14, 1},
        {"2026-13-01", 14, 1},
        {"2026-1-300", 14, 1},
        {"2026--11-30", 14, std::exp2(-41.0 / 14)},
        {"2026-11-3", 14, std::exp2(-41.0 / 14)},
        {"1582-10-14", 14, 0},
    };
    for (const auto& [date, halfLife, factor] : cases) {
        EXPECT_NEAR(Search::recencyFactor(date, now, halfLife), factor, 1e-12) << date;
    }
    Items items = {{"old", doc("x", {{"A", "budget"}}, {}, "2026-11-30")},
                   {"new", doc("x", {{"A", "budget"}}, {}, "2026-12-14")}};
    // With k at 0 and no IDF the relevance before decay is 1, so the value checked below is the
    // recency factor itself. The older item is given first, so input order cannot produce the
    // expected result.
    Search::AnswerRankOptions options = plain(0);
    options.recencyHalfLifeDays = 14;
    options.now = now;
    auto hits = Search::answerRank(items, "budget", options);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].id, "new");
    EXPECT_NEAR(hits[1].relevance, 0.5, 1e-12);
}

TEST(RankedTranscriptSearch, ParticipationBoostAtExactlyMinTurns) {
    // The keyword is spoken by someone else, while the user's own turns do not mention it. The
    // boost thus depends on how much the user took part in the transcript, not on who said the
    // matching words.
    const TranscriptDocument::Turn other{"Dana", "So what about the budget numbers then"};
    const TranscriptDocument::Turn mine1{"Me", "I think we should cut travel first"};
    const TranscriptDocument::Turn mine2{"me", "Then we can look at hiring later on"};
    Items items = {
        {"twice", doc("x", {other, mine1, mine2})},
        {"once", doc("x", {other, mine1})},
        {"noTurns", doc("budget", {})},
    };
    Search::AnswerRankOptions options = plain(0);
    // Even an empty user name yields an identity that recognizes the labels "Me" and "me". The
    // boost of 0.6 multiplies by 1.6 once two such turns are present; with a single one the factor
    // stays 1 instead of growing in part.
    options.participation = Search::ParticipationBoost::fromIdentity(SpeakerIdentity::fromUserName(""), 0.6, 2);
    auto hits = Search::answerRank(items, "budget", options);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].id, "twice");
    EXPECT_NEAR(hits[0].relevance, 1.6, 1e-12);
    EXPECT_NEAR(hits[1].relevance, 1.0, 1e-12);
    EXPECT_NEAR(hits[2].relevance, 1.0, 1e-12);

    options.participation->minTurns = 0; // one substantive turn suffices
    hits = Search::answerRank(items, "budget", options);
    EXPECT_NEAR(hits[1].relevance, 1.6, 1e-12);
    EXPECT_EQ(hits[2].id, "noTurns");
    // A minimum of 0 still asks for one turn. Otherwise this transcript, which matches by its
    // title and has no turns at all, would be boosted too.
    EXPECT_NEAR(hits[2].relevance, 1.0, 1e-12);
}

TEST(RankedTranscriptSearch, EqualRelevanceOrdersByDateThenInput) {
    // The input runs almost opposite to the expected result: newest date first, equal dates in
    // input order, and an empty date after the dated ones.
    Items items = {
        {"undated", doc("x", {{"A", "budget"}}, {}, "")},
        {"early", doc("x", {{"A", "budget"}}, {}, "2026-01-02")},
        {"late1", doc("x", {{"A", "budget"}}, {}, "2026-01-05")},
        {"late2", doc("x", {{"A", "budget"}}, {}, "2026-01-05")},
    };
    auto hits = Search::answerRank(items, "budget", plain(1.5));
    Strings order;
    for (const auto& hit : hits) order.push_back(hit.id);
    EXPECT_EQ(order, (Strings{"late1", "late2", "early", "undated"}));
}

TEST(RankedTranscriptSearch, ScopedRankingCountsWhatTheScopeAdmitted) {
    Items items = {
        {"/m/a.md", doc("x", {{"A", "budget"}}, {"Dana"}, "2026-01-02")},
        {"/m/b.md", doc("x", {{"A", "budget"}}, {"Lee"}, "2026-01-03")},
        {"/m/c.md", doc("x", {{"A", "other"}}, {"Dana"}, "2026-01-04")},
    };
    AnswerScope dana;
    dana.participant = "dana";
    auto result = Search::answerRank(items, "budget", dana, plain(1.5));
    // The scope admits the two transcripts with Dana, and both count as scanned although just one
    // holds the keyword. The count is thus neither the size of the input nor the number of hits.
    EXPECT_EQ(result.scannedCount, 2);
    EXPECT_EQ(result.totalMatched(), 1);
    EXPECT_EQ(result.hits.at(0).id, "/m/a.md");

    // This question leaves no keywords, so nothing can match, yet the scope is still applied and
    // its three transcripts are counted. A caller can tell this apart from an empty scope.
    result = Search::answerRank(items, "what is it?", AnswerScope::all(), plain(1.5));
    EXPECT_EQ(result.scannedCount, 3);
    EXPECT_EQ(result.totalMatched(), 0);

    AnswerScope first;
    first.lastN = 1;
    EXPECT_EQ(Search::answerRank(items, "budget", first, plain(1.5)).scannedCount, 1);
    EXPECT_TRUE(Search::answerRank({}, "budget", AnswerScope::all(), plain(1.5)).hits.empty());
    // The keywords come back as stems in question order, with the function words dropped. "decid"
    // and "pric" are what gets compared with the transcript tokens, so they are not meant for
    // display.
    EXPECT_EQ(Search::keywords("What did we decide about pricing?"), (Strings{"decid", "pric"}));
}

} // namespace
} // namespace ostrel
