// Tests of the engine's identifiers: meeting keys, fingerprints, commitment
// ids and person keys.
#include "OstrelMemoryKit/Foundations/EngineIdentifiers.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel {
namespace {

// Pins the exact strings by which meetings, transcripts, commitments and people are identified, so
// a change in hashing or normalizing shows up as a literal that no longer matches. A meeting key
// comes from a given id when there is one, otherwise from a hash over the time and title. That key
// is then an input of the commitment id, which is why the commitment test builds one first. Person
// keys are checked on their way in, from name and address, and on their way out, in the form shown
// to a model.
TEST(MeetingKeyTest, Make) {
    EXPECT_EQ(MeetingKey::make("", "2025-03-04T10:00:00Z", "2025-03-04", "Weekly sync"), "m-d3202aba73bf368f");
    // Without a start time the date is hashed in its place.
    EXPECT_EQ(MeetingKey::make("", "", "2025-03-04", "Weekly sync"), "m-1cdada2fb022c6ee");
    // An id of nothing but whitespace counts as no id, so this key equals the one for an empty id.
    EXPECT_EQ(MeetingKey::make(" \n\t", "", "2025-03-04", "Weekly sync"), "m-1cdada2fb022c6ee");
    // The start time wins over the date: "2025-03-04" is hashed and "2025-03-05" ignored. The
    // result equals the date-only key above because the hashed text is the same, whichever
    // argument it came from.
    EXPECT_EQ(MeetingKey::make("", "2025-03-04", "2025-03-05", "Weekly sync"), "m-1cdada2fb022c6ee");
    // Any change in the start time or title, also of case or blanks, is another key.
    const std::string base = MeetingKey::make("", "2025-03-04T10:00:00Z", "2025-03-04", "Weekly sync");
    EXPECT_NE(MeetingKey::make("", "2025-03-04T10:00:01Z", "2025-03-04", "Weekly sync"), base);
    EXPECT_NE(MeetingKey::make("", "2025-03-04T10:00:00Z", "2025-03-04", "weekly sync"), base);
    EXPECT_NE(MeetingKey::make("", "2025-03-04T10:00:00Z", "2025-03-04", "Weekly sync "), base);
    // A given id is trimmed and sanitized, then used without the "m-" prefix or a hash. The slash
    // and the inner blank each become "_", and time, date and title leave no trace in the key.
    EXPECT_EQ(MeetingKey::make("  ab/c d  ", "x", "y", "z"), "ab_c_d");
}

TEST(MeetingKeyTest, Sanitize) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Replacement goes by user-perceived character, not by byte or code point. The thumb with its
    // skin tone is two code points of four bytes each, yet gives a single "_". A hyphen is kept on
    // its own, but with an accent on it the pair is another character and is replaced whole.
    const Case cases[] = {
        {"spend-42_a.b", "spend-42_a.b"},
        {"Réunion café", "Réunion_café"},
        {"e\u0301t\u00E9", "e\u0301t\u00E9"}, // a combining accent stays with its letter
        {"a/b\\c:d", "a_b_c_d"},
        {"\u00BD\u2167\u4E94", "\u00BD\u2167\u4E94"}, // numbers in the Unicode sense
        {"👍🏽x", "_x"},                          // one cluster, one underscore
        {"-\u0301", "_"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(MeetingKey::sanitize(c.in), c.out) << c.in;
}

TEST(MeetingKeyTest, IsStorable) {
    struct Case {
        // A std::string rather than a char pointer, because the case with an embedded zero byte
        // would otherwise end after "a" and pass as a valid key.
        std::string key;
        bool storable;
    };
    // The length limit lies between 250 and 251 bytes. With the five bytes of ".json" the longest
    // key gives a 255-byte name, the usual limit of common file systems.
    const Case cases[] = {
        {"m-d3202aba73bf368f", true},
        {"rec..1", true},
        {"..", true}, // ".json" always follows, so this names "...json" inside the folder
        {"", false},
        {"../x", false},
        {"a/b", false},
        {"a\\b", false},
        {std::string("a\0b", 3), false},
        {"a b", false},
        {"a\nb", false},
        {std::string(250, 'k'), true},
        {std::string(251, 'k'), false},
    };
    for (const Case& c : cases) EXPECT_EQ(MeetingKey::isStorable(c.key), c.storable) << c.key;
}

TEST(ContentFingerprintTest, Make) {
    const std::vector<TranscriptDocument::Turn> turns{{"Mirel", "Hi"}, {"Venna", "Hello"}};
    EXPECT_EQ(ContentFingerprint::make("Sync", "2025-03-04", {"Mirel", "Venna"}, turns), "01231585be28e87f");
    // One trailing blank in a turn is enough for another fingerprint, so turn texts are not
    // trimmed before hashing.
    EXPECT_NE(
        ContentFingerprint::make("Sync", "2025-03-04", {"Mirel", "Venna"}, {{"Mirel", "Hi "}, {"Venna", "Hello"}}),
        "01231585be28e87f");
    // The order of the names counts too: the same two people listed the other way round give
    // another value.
    EXPECT_NE(ContentFingerprint::make("Sync", "2025-03-04", {"Venna", "Mirel"}, turns), "01231585be28e87f");
}

TEST(CommitmentIDTest, MakeAndNormalize) {
    const std::string key = MeetingKey::make("", "2025-03-04T10:00:00Z", "2025-03-04", "Weekly sync");
    const std::string id = CommitmentID::make(key, "Send the DECK!", "NAME:Mirel");
    EXPECT_EQ(id, "c-564a700e");
    // Task text and owner are normalized before hashing, so case, punctuation and repeated blanks
    // don't matter. The next check shows that the meeting key is hashed as it stands, since its
    // upper-case form gives another id.
    EXPECT_EQ(CommitmentID::make(key, "send   the deck", "name:mirel"), id);
    EXPECT_NE(CommitmentID::make("M-D3202ABA73BF368F", "Send the DECK!", "NAME:Mirel"), id);
    EXPECT_TRUE(CommitmentID::isValid(id));

    struct Case {
        const char* in;
        const char* out;
    };
    // A run of characters that are not alphanumeric becomes one blank, and none is left at either
    // end: in "v2.0 (final)" the dot separates 2 from 0, and the blank with the bracket gives a
    // single gap.
    const Case cases[] = {
        {"Send the DECK!", "send the deck"},
        {"  tabs\tand\nlines\r\n", "tabs and lines"},
        {"Ship v2.0 (final)—today", "ship v2 0 final today"},
        {"Café naïve", "café naïve"},
        {"e\u0301", "e\u0301"}, // marks are alphanumeric
        {"...", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CommitmentID::normalize(c.in), c.out) << c.in;
}

TEST(CommitmentIDTest, IsValid) {
    struct Case {
        const char* id;
        bool expected;
    };
    // Exactly eight ASCII hex digits of either case must follow a lower-case "c-". The last case
    // has a full-width digit one, which a Unicode-aware digit test would wrongly accept.
    const Case cases[] = {
        {"c-1a2b3c4d", true},   {"c-1A2B3C4D", true},  {"C-1a2b3c4d", false}, {"c-1a2b3c4", false},
        {"c-1a2b3c4d5", false}, {"c-1a2b3c4g", false}, {"c_1a2b3c4d", false}, {"", false},
        {"c-１a2b3c4d", false},
    };
    for (const Case& c : cases) EXPECT_EQ(CommitmentID::isValid(c.id), c.expected) << c.id;
}

TEST(EntityKeysTest, NormalizeKey) {
    using O = std::optional<std::string>;
    struct Case {
        const char* name;
        O personName;
        O email;
        O expected;
    };
    // An address takes precedence over a name unless it is blank after trimming. Inner whitespace
    // of a name, line feeds included, shrinks to one blank, and nullopt means that neither input
    // left anything to build a key from.
    const Case cases[] = {
        {"name words", O(" Mirel  Valdt\t "), std::nullopt, O("name:mirel valdt")},
        {"address wins", O("Mirel"), O(" Mirel@Example.COM\n"), O("email:mirel@example.com")},
        {"blank address falls back", O("x"), O("  "), O("name:x")},
        {"blank name", O("   "), std::nullopt, std::nullopt},
        {"nothing", std::nullopt, std::nullopt, std::nullopt},
        {"line feeds inside", O("Ana\nMaria"), std::nullopt, O("name:ana maria")},
        {"Unicode lower case", O("ÉLODIE"), std::nullopt, O("name:élodie")},
    };
    for (const Case& c : cases) EXPECT_EQ(EntityKeys::normalizeKey(c.personName, c.email), c.expected) << c.name;
}

TEST(EntityKeysTest, LabelsAddressesAndKeys) {
    // Labels are compared trimmed and without regard to case. After "speaker" an integer may
    // follow, even a negative one, while "two" and "2a" make the label a specific one.
    for (const char* label :
         {" Speaker 3 ", "SOMEONE IN SALES", "them", "someone", "speaker", "Unknown", "speaker -2"}) {
        EXPECT_TRUE(EntityKeys::isGenericLabel(label)) << label;
    }
    for (const char* label : {"speakers", "speaker two", "someone else", "speaker 2a", "Mirel", ""}) {
        EXPECT_FALSE(EntityKeys::isGenericLabel(label)) << label;
    }
    for (const char* text : {"a@b", " mirel@example.com \n"}) EXPECT_TRUE(EntityKeys::isAddress(text)) << text;
    // An address needs exactly one "@" with text on both sides and no whitespace inside. The
    // no-break space counts as whitespace here.
    for (const char* text : {"a@b@c", "@b", "a@", "a b@c", "a@b\u00A0c", "", "  ", "ab"}) {
        EXPECT_FALSE(EntityKeys::isAddress(text)) << text;
    }
    // An empty key is generic although an empty label is not. The label test applies to the part
    // after "name:", so "email:speaker" stays specific.
    EXPECT_TRUE(EntityKeys::isGenericKey(""));
    EXPECT_TRUE(EntityKeys::isGenericKey("name:speaker 2"));
    EXPECT_FALSE(EntityKeys::isGenericKey("name:mirel"));
    EXPECT_FALSE(EntityKeys::isGenericKey("email:speaker"));
    EXPECT_FALSE(EntityKeys::isGenericKey("thread:x"));
}

TEST(EntityKeysTest, ForModel) {
    using V = EntityKeys::ModelView;
    // An address must not reach the model, either as key or as display name. With no other name to
    // fall back on, the key becomes "name:unnamed" and the label is empty.
    EXPECT_EQ(EntityKeys::forModel("email:mirel@example.com", "mirel@example.com"), (V{"name:unnamed", ""}));
    EXPECT_EQ(EntityKeys::forModel("email:mirel@example.com", "Mirel Valdt"), (V{"name:mirel valdt", "Mirel Valdt"}));
    // A name key without an address passes through unchanged, upper case included, whereas a
    // rebuilt key is lower-cased as in the case above.
    EXPECT_EQ(EntityKeys::forModel("NAME:Mirel", "Mirel"), (V{"NAME:Mirel", "Mirel"}));
    EXPECT_EQ(EntityKeys::forModel("name:mirel@example.com", "Mirel Valdt"), (V{"name:mirel valdt", "Mirel Valdt"}));
    EXPECT_EQ(EntityKeys::forModel("EMAIL:X@Y", ""), (V{"name:unnamed", ""}));
    // A thread key is kept, and just the label is dropped for being an address.
    EXPECT_EQ(EntityKeys::forModel("thread:abc", "a@b"), (V{"thread:abc", ""}));
}

} // namespace
} // namespace ostrel
