// The semantic index: chunk windows, content hashes, incremental updates with
// a call-counting embedding, cosine scores, and the index file.
#include "OstrelAnswerKit/SemanticIndex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

#include "OstrelPlatform/Text.h"
#include "TestSupport.h"

namespace ostrel {
namespace {

using Chunk = SemanticIndex::Chunk;
using Entry = SemanticIndex::Entry;

// Vectors by a rule the test sets; counts every call.
class FakeEmbedding : public SentenceEmbedding {
public:
    // By default each text gets the same vector. Returning nullopt stands for a text that cannot
    // be embedded.
    std::function<std::optional<std::vector<float>>(std::string_view)> rule = [](std::string_view) {
        return std::vector<float>{1, 0};
    };
    // Mutable because vector() is const. The count shows whether update embedded anything or
    // skipped the work; it rises before the rule runs, so texts without a vector are counted too.
    mutable int calls = 0;

    int64_t dimension() const override { return 2; }
    std::optional<std::vector<float>> vector(std::string_view text) const override {
        ++calls;
        return rule(text);
    }
};

// Exactly one space between words, because the chunk limits are counted in words and the cases sit
// right at the limit.
std::string wordsOf(size_t count, const std::string& word = "w") {
    std::vector<std::string> words(count, word);
    return platform::text::join(words, " ");
}

// With title "T" and no participants, the heading chunk of these documents is "T. With .", which
// the expectations below rely on.
TranscriptDocument withTurns(std::vector<std::string> texts) {
    TranscriptDocument document{.title = "T"};
    for (std::string& text : texts) document.turns.push_back({"S", std::move(text)});
    return document;
}

TEST(SemanticIndexTest, ContentHashes) {
    // The hashes are pinned because they are stored in the index and compared on update: another
    // scheme would make stored documents look changed and embed them all again.
    EXPECT_EQ(SemanticIndex::contentHash(TranscriptDocument{.title = "abc"}), "18165182802214470515");
    TranscriptDocument sync{.title = "Sync", .participants = {"Mirel", "Venna"}};
    sync.turns = {{"Mirel", "Hi"}, {"Venna", "Hello"}};
    EXPECT_EQ(SemanticIndex::contentHash(sync), "1932005480228240697");
    EXPECT_EQ(SemanticIndex::contentHash(TranscriptDocument{}), "12638164110811449565");

    // Only title, participants and turns count, and where a text ends matters.
    TranscriptDocument dated = sync;
    // Neither field reaches the chunks, so editing them must not cause new embedding work.
    dated.date = "2024-05-02";
    dated.notes = "notes";
    EXPECT_EQ(SemanticIndex::contentHash(dated), SemanticIndex::contentHash(sync));
    TranscriptDocument moved = sync;
    // Speaker and text joined give "MirelHi" both before and after the move, so the hash can only
    // differ if it marks where each text ends.
    moved.turns[0] = {"Mire", "lHi"};
    EXPECT_NE(SemanticIndex::contentHash(moved), SemanticIndex::contentHash(sync));
}

TEST(SemanticIndexTest, ChunkWindows) {
    // The first chunk is a heading made of title and participants. It is there even for an empty
    // document, with its fixed punctuation.
    EXPECT_EQ(SemanticIndex::chunkTexts(TranscriptDocument{.title = "abc"}), std::vector<std::string>{"abc. With ."});
    EXPECT_EQ(SemanticIndex::chunkTexts(TranscriptDocument{.title = "Sync", .participants = {"Mirel", "Venna"}}),
              std::vector<std::string>{"Sync. With Mirel, Venna."});
    EXPECT_EQ(SemanticIndex::chunkTexts(TranscriptDocument{}), std::vector<std::string>{". With ."});

    struct Case {
        const char* name;
        std::vector<std::string> turns;
        std::vector<std::string> windows;
    };
    const std::string ten = wordsOf(10);
    // A window ends after three turns, or before a turn that would take it past 80 words: 50 + 30
    // = 80 stays together, 50 + 40 = 90 splits. A single turn of 100 words is kept whole in its
    // own window. Only spaces separate words, so "a\nb" counts as one and 79 + 1 still fits, while
    // "a  b" goes over. Three empty turns fill a window, leaving just the two joining spaces.
    const Case cases[] = {
        {"four turns of ten", {ten, ten, ten, "d"}, {ten + " " + ten + " " + ten, "d"}},
        {"50 and 40", {wordsOf(50), wordsOf(40)}, {wordsOf(50), wordsOf(40)}},
        {"50 and 30", {wordsOf(50), wordsOf(30)}, {wordsOf(80)}},
        {"10 then 100", {ten, wordsOf(100), "x"}, {ten, wordsOf(100), "x"}},
        {"double space is two words", {wordsOf(79), "a  b"}, {wordsOf(79), "a  b"}},
        {"line break is no separator", {wordsOf(79), "a\nb"}, {wordsOf(79) + " a\nb"}},
        {"empty turns take places", {"", "", "", "x"}, {"  ", "x"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> expected{"T. With ."};
        expected.insert(expected.end(), c.windows.begin(), c.windows.end());
        EXPECT_EQ(SemanticIndex::chunkTexts(withTurns(c.turns)), expected) << c.name;
    }
}

TEST(SemanticIndexTest, UpdatesOnlyChangedDocuments) {
    FakeEmbedding embedding;
    SemanticIndex index;
    TranscriptDocument document = withTurns({"hello there", "bye"});
    EXPECT_TRUE(index.update("a", document, embedding));
    // One call for the heading and one for the single window that holds both turns.
    EXPECT_EQ(embedding.calls, 2);
    EXPECT_EQ(index.entries.at("a").contentHash, SemanticIndex::contentHash(document));
    EXPECT_EQ(index.entries.at("a").chunks, (std::vector<Chunk>{{"T. With .", {1, 0}}, {"hello there bye", {1, 0}}}));
    // The stored hash matches, so update returns false without asking the embedding at all.
    EXPECT_FALSE(index.update("a", document, embedding));
    EXPECT_EQ(embedding.calls, 2);

    // Speakers are part of the hash but not of the chunk texts. The chunks stay the same, yet both
    // are embedded again and the count goes from 2 to 4.
    document.turns[1].speaker = "Someone else";
    EXPECT_TRUE(index.update("a", document, embedding));
    EXPECT_EQ(embedding.calls, 4);

    // Texts without a vector are left out.
    embedding.rule = [](std::string_view text) -> std::optional<std::vector<float>> {
        if (platform::text::startsWith(text, "T.")) return std::nullopt;
        return std::vector<float>{0, 1};
    };
    document.title = "T";
    document.turns[0].text = "changed";
    EXPECT_TRUE(index.update("a", document, embedding));
    EXPECT_EQ(index.entries.at("a").chunks, (std::vector<Chunk>{{"changed bye", {0, 1}}}));
    EXPECT_EQ(index.chunkCount(), 1u);
}

TEST(SemanticIndexTest, TotalEmbeddingFailureStoresNothing) {
    FakeEmbedding embedding;
    SemanticIndex index;
    TranscriptDocument document = withTurns({"one"});
    ASSERT_TRUE(index.update("a", document, embedding));
    const SemanticIndex before = index;

    // When no chunk gets a vector, the old entry stays with its old hash, and an unknown id gets
    // no entry.
    embedding.rule = [](std::string_view) { return std::nullopt; };
    document.turns[0].text = "two";
    EXPECT_FALSE(index.update("a", document, embedding));
    EXPECT_EQ(index, before);
    EXPECT_FALSE(index.update("b", document, embedding));
    EXPECT_EQ(index.entries.count("b"), 0u);

    embedding.rule = [](std::string_view) { return std::vector<float>{0.5f, 0.5f}; };
    // The same document succeeds now because the failed attempt did not store its hash; had it
    // done so, this update would be skipped as unchanged and the old chunks would remain.
    EXPECT_TRUE(index.update("a", document, embedding));
    EXPECT_EQ(index.entries.at("a").contentHash, SemanticIndex::contentHash(document));
}

// A Linux file name, and so a document id, may hold any bytes; such an entry
// would stop every later save, so update refuses it before embedding. A
// document that was indexed and then refused loses its entry: answers must not
// go on citing the text it no longer has.
TEST(SemanticIndexTest, TextThatIsNotUTF8IsRefused) {
    // Here stored is both the expected return value of update and whether an entry exists
    // afterwards. If earlier is set, that version is indexed first under the same id.
    struct Case {
        const char* name;
        std::string id;
        TranscriptDocument document;
        bool stored;
        std::optional<TranscriptDocument> earlier = std::nullopt;
    };
    const Case cases[] = {
        {"plain", "plain.md", withTurns({"hello"}), true},
        {"Latin-1 file name", "caf\xE9 review.md", withTurns({"hello"}), false},
        {"cut sequence in a turn", "turn.md", withTurns({"ok", "caf\xC3"}), false},
        {"stray byte in the title", "title.md", TranscriptDocument{.title = "Sync \x80"}, false},
        {"stray byte in a participant", "people.md", TranscriptDocument{.title = "T", .participants = {"M\xFFrel"}},
         false},
        // Speakers are hashed but never embedded, so they cannot reach the file.
        {"stray byte in a speaker", "speaker.md", TranscriptDocument{.title = "T", .turns = {{"S\xFF", "hello"}}},
         true},
        {"a turn that becomes a cut sequence", "cut later.md", withTurns({"caf\xC3"}), false, withTurns({"cafe"})},
        {"a title that gains a stray byte", "title later.md", TranscriptDocument{.title = "Sync \x80"}, false,
         TranscriptDocument{.title = "Sync"}},
    };
    ostrel::testing::TempDir dir;
    const std::string path = dir / "index.json";
    // One index serves all cases, so each save covers everything accepted so far.
    SemanticIndex index;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEmbedding embedding;
        if (c.earlier) {
            ASSERT_TRUE(index.update(c.id, *c.earlier, embedding));
            // Forget the calls made for the earlier version, so that the zero expected below
            // speaks only of the refused update.
            embedding.calls = 0;
        }
        // For the rows with an earlier version, update returns false although it removes an entry.
        // A false result therefore does not mean that the index is unchanged.
        EXPECT_EQ(index.update(c.id, c.document, embedding), c.stored);
        EXPECT_EQ(index.entries.count(c.id), c.stored ? 1u : 0u);
        if (!c.stored) {
            EXPECT_EQ(embedding.calls, 0);
        }
        // An entry that cannot be encoded would make save write nothing; load would then return
        // the previous file, which differs from the index in memory.
        index.save(path);
        EXPECT_EQ(SemanticIndex::load(path), index);
    }
    // Only "plain.md" and "speaker.md" remain.
    EXPECT_EQ(index.entries.size(), 2u);
}

TEST(SemanticIndexTest, PruneAndCounts) {
    SemanticIndex index;
    EXPECT_TRUE(index.isEmpty());
    EXPECT_EQ(index.chunkCount(), 0u);
    index.entries["a"] = Entry{"1", {{"x", {1}}, {"y", {1}}}};
    index.entries["b"] = Entry{"2", {{"z", {1}}}};
    EXPECT_EQ(index.chunkCount(), 3u);
    // The argument lists the ids to keep. One without an entry is ignored and not added.
    index.prune({"b", "missing"});
    EXPECT_EQ(index.entries.size(), 1u);
    EXPECT_EQ(index.entries.count("b"), 1u);
    // An empty list means keep nothing, not leave everything as it is.
    index.prune({});
    EXPECT_TRUE(index.isEmpty());
}

TEST(SemanticIndexTest, Scores) {
    SemanticIndex index;
    // Against the query {2, 0} set below, "first" and "second" both score 2 / (2 * sqrt(2)), about
    // 0.707, and the earlier one is kept. The query's length of 2 cancels out.
    index.entries["best-first"] = Entry{"1", {{"low", {0, 1}}, {"first", {1, 1}}, {"second", {1, 1}}}};
    // Chunks whose vector length differs from the query's are skipped. With no chunk left, the
    // document is missing from the result instead of scoring 0.
    index.entries["wrong-length"] = Entry{"2", {{"short", {1}}, {"long", {1, 0, 0}}}};
    // A cosine of exactly -1 is not reported.
    index.entries["opposite"] = Entry{"3", {{"away", {-1, 0}}}};
    index.entries["zero"] = Entry{"4", {{"nothing", {0, 0}}}};
    // NaN stands both before and after the good chunk: it must neither become the best score nor
    // keep "fine" from becoming it.
    index.entries["nan"] = Entry{"5", {{"poison", {NAN, 1}}, {"fine", {0, 1}}, {"later-nan", {1, NAN}}}};
    index.entries["empty"] = Entry{"6", {}};
    FakeEmbedding embedding;
    embedding.rule = [](std::string_view) { return std::vector<float>{2, 0}; };

    std::map<std::string, SemanticDocScore> scores = index.scores("q", embedding);
    EXPECT_EQ(scores.size(), 2u);
    ASSERT_EQ(scores.count("best-first"), 1u);
    EXPECT_NEAR(scores["best-first"].score, std::sqrt(0.5), 1e-6);
    EXPECT_EQ(scores["best-first"].bestChunk, "first");
    ASSERT_EQ(scores.count("nan"), 1u);
    EXPECT_EQ(scores["nan"].bestChunk, "fine");
    EXPECT_NEAR(scores["nan"].score, 0.0, 1e-9);

    // A cosine just above -1 counts.
    index.entries["opposite"].chunks.push_back({"nearly away", {-1, 0.001f}});
    EXPECT_EQ(index.scores("q", embedding).at("opposite").bestChunk, "nearly away");

    // A query with a zero, missing or empty vector gives an empty map and no error.
    // HybridAnswerRanker::rank returns the lexical hits unchanged for such a map.
    embedding.rule = [](std::string_view) { return std::vector<float>{0, 0}; };
    EXPECT_TRUE(index.scores("q", embedding).empty());
    embedding.rule = [](std::string_view) { return std::nullopt; };
    EXPECT_TRUE(index.scores("q", embedding).empty());
    embedding.rule = [](std::string_view) { return std::vector<float>{}; };
    EXPECT_TRUE(index.scores("q", embedding).empty());
}

TEST(SemanticIndexTest, FileBytes) {
    SemanticIndex index;
    index.entries["/a/b.md"] = Entry{"42", {{"x", {1.0f, 0.5f}}}};
    // The exact text is pinned: sorted keys, escaped slashes, and the vector as base64 of its
    // 32-bit floats, low byte first. 1.0f is 00 00 80 3F and 0.5f is 00 00 00 3F, eight bytes
    // together.
    EXPECT_EQ(index.encode(),
              R"({"entries":{"\/a\/b.md":{"chunks":[{"data":"AACAPwAAAD8=","text":"x"}],"contentHash":"42"}}})");
    EXPECT_EQ(SemanticIndex::decode(*index.encode()), index);
    EXPECT_EQ(SemanticIndex().encode(), R"({"entries":{}})");

    // Only the data varies, so a failed decode can be put down to it alone.
    auto withData = [](const std::string& data) {
        return R"({"entries":{"a":{"contentHash":"1","chunks":[{"text":"t","data":")" + data + R"("}]}}})";
    };
    // Five bytes hold one float, and the byte left over is dropped. Two bytes, as in the next
    // check, hold none and give an empty vector, but the file is still readable.
    std::optional<SemanticIndex> five = SemanticIndex::decode(withData("AACAPwA="));
    ASSERT_TRUE(five.has_value());
    EXPECT_EQ(five->entries.at("a").chunks.at(0).vector, std::vector<float>{1.0f});
    EXPECT_EQ(SemanticIndex::decode(withData("AAA="))->entries.at("a").chunks.at(0).vector, std::vector<float>{});
    // Unknown keys are ignored.
    EXPECT_TRUE(SemanticIndex::decode(R"({"entries":{},"version":3})").has_value());

    // A single bad entry or chunk makes the whole file unreadable; decode does not return the part
    // it could read. The base64 must be strict: full padding, only at the end, and no spaces.
    const std::pair<const char*, std::string> unreadable[] = {
        {"not JSON", "{entries"},
        {"array", "[]"},
        {"no entries", "{}"},
        {"entries null", R"({"entries":null})"},
        {"entry not an object", R"({"entries":{"a":[]}})"},
        {"no hash", R"({"entries":{"a":{"chunks":[]}}})"},
        {"hash a number", R"({"entries":{"a":{"contentHash":1,"chunks":[]}}})"},
        {"no chunks", R"({"entries":{"a":{"contentHash":"1"}}})"},
        {"chunk without data", R"({"entries":{"a":{"contentHash":"1","chunks":[{"text":"t"}]}}})"},
        {"chunk without text", R"({"entries":{"a":{"contentHash":"1","chunks":[{"data":""}]}}})"},
        {"data AAA", withData("AAA")},
        {"data AA=A", withData("AA=A")},
        {"data with a space", withData("AACA PwA=")},
    };
    for (const auto& [name, bytes] : unreadable) EXPECT_EQ(SemanticIndex::decode(bytes), std::nullopt) << name;
}

class FailingWrites : public platform::FileManager {
public:
    // Only the write is replaced, so save runs its normal course up to the point where the file
    // would be written.
    void writeAtomically(const std::string& path, std::string_view) const override {
        throw platform::FileError(path, 5, "injected failure");
    }
};

TEST(SemanticIndexTest, SaveAndLoad) {
    ostrel::testing::TempDir dir;
    SemanticIndex index;
    // These floats have exact binary forms and are stored as raw bytes, so comparing for equality
    // after loading is sound. The chunk with an empty vector and the entry without chunks must
    // survive as well.
    index.entries["/n/Ops/a.md"] = Entry{"7", {{"T. With Mirel.", {0.25f, -1.5f, 3.0f}}, {"caf\u00e9", {}}}};
    index.entries["b"] = Entry{"8", {}};
    // The test does not create the nested folders, so save has to.
    const std::string path = dir / "deep/er/index.json";
    index.save(path);
    EXPECT_EQ(SemanticIndex::load(path), index);

    // A missing file and an unreadable one look the same to the caller: nullopt, no exception.
    EXPECT_EQ(SemanticIndex::load(dir / "missing.json"), std::nullopt);
    std::ofstream(dir / "garbage.json") << "not json";
    EXPECT_EQ(SemanticIndex::load(dir / "garbage.json"), std::nullopt);

    FailingWrites failing;
    SemanticIndex().save(path, failing); // swallowed; the earlier file stays
    EXPECT_EQ(SemanticIndex::load(path), index);
    SemanticIndex invalid;
    // Written straight into entries, because update would refuse this id.
    invalid.entries["\xff"] = Entry{"1", {}};
    invalid.save(path); // cannot be encoded: nothing is written
    EXPECT_EQ(SemanticIndex::load(path), index);
}

} // namespace
} // namespace ostrel
