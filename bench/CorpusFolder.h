// The generated transcripts folder the search benchmarks scan: many short
// meetings and one long one in fifty, in eight subfolders, as people file
// meetings by year or client. Deterministic for a seed and shape.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace ostrel::bench {

// Its own word tables, apart from the in-memory corpus of TranscriptCorpus.h.
namespace folder_corpus {

// Writes Markdown transcripts, built from seeded random draws, into eight subfolders.
// writeCorpusFolder() makes one CorpusWriter and calls transcript() in index order; speakers,
// date, notes and turns all draw from the shared random_, so a file's text depends on the files
// before it. An added, dropped or reordered draw therefore changes the rest of the corpus, and so
// does an edit to the word tables. CorpusShape sets how often rare words appear and whether "Me"
// speaks.
const std::vector<std::string> fillerWords = {
    "the",  "and",   "to",     "of",       "we",      "it",    "is",     "for",   "on",     "with",
    "this", "so",    "you",    "they",     "have",    "was",   "not",    "but",   "what",   "just",
    "like", "think", "about",  "would",    "know",    "yeah",  "right",  "need",  "some",   "will",
    "more", "then",  "really", "maybe",    "because", "time",  "want",   "make",  "good",   "okay",
    "week", "team",  "next",   "actually", "work",    "point", "little", "again", "people", "thing",
};
const std::vector<std::string> topicWords = {
    "pricing",  "budget",    "roadmap",  "launch",     "customer",  "design",      "review",   "hiring",
    "quarter",  "metrics",   "decision", "risk",       "owner",     "deadline",    "release",  "sprint",
    "contract", "renewal",   "churn",    "onboarding", "dashboard", "pipeline",    "forecast", "revenue",
    "vendor",   "security",  "audit",    "migration",  "database",  "incident",    "support",  "partner",
    "campaign", "feedback",  "planning", "blocker",    "milestone", "scope",       "timeline", "approval",
    "finance",  "headcount", "target",   "rollout",    "pilot",     "integration", "billing",
};
const std::vector<std::string> rareWords = {"kubernetes", "sharding", "gdpr", "hackathon", "offsite", "caf\u00E9"};
const std::vector<std::string> people = {
    "Dana Ortiz",      "Lee Chen",    "Jos\u00E9 \u00C1lvarez",
    "Zo\u00EB Brandt", "Priya Raman", "Amara Okafor",
    "Tom Becker",      "Mei Tanaka",  "Omar Haddad",
    "Lena Novak",      "Speaker 1",   "Speaker 2",
};

// How often a transcript mentions one rare word, how often each of its words
// is that word, and whether the user ("Me") speaks, unlisted as a participant.
struct CorpusShape {
    double rareFileChance = 0.1;
    // Tried for each word, but only in a transcript that was given a rare word: 1,500 words give
    // about three mentions, and a short one may have none.
    double rareWordChance = 0.002;
    bool userSpeaks = true;
};

class CorpusWriter {
public:
    CorpusWriter(unsigned seed, CorpusShape shape) : random_(seed), shape_(shape) {}

    std::string transcript(size_t index) {
        // Picked once, so all rare mentions in a transcript are the same word. Empty makes word()
        // skip the rare draw.
        rare_ = chance(shape_.rareFileChance) ? rareWords[pick(rareWords.size())] : "";
        std::vector<std::string> speakers;
        if (shape_.userSpeaks) speakers.push_back("Me");
        // Two to five speakers, "Me" included: index 6 gives 2 + 6 % 4 = 4. A name already present
        // is drawn again, so people must hold at least five different names or the loop would not
        // end.
        while (speakers.size() < 2 + index % 4) {
            const std::string& name = people[pick(people.size())];
            if (std::find(speakers.begin(), speakers.end(), name) == speakers.end()) speakers.push_back(name);
        }
        char date[16];
        // pick() starts at 0, so the years run from 2024 to 2026, and the days stop at 28 to be
        // valid in every month.
        std::snprintf(date, sizeof date, "20%02zu-%02zu-%02zu", 24 + pick(3), 1 + pick(12), 1 + pick(28));
        std::string out = "---\ntitle: " + topicWords[pick(topicWords.size())] + " sync " + std::to_string(index) +
                          "\ndate: " + date + "\nstarted_at: " + date + "T" + std::to_string(10 + pick(8)) +
                          ":00:00Z\nparticipants:\n";
        // "Me" sits at index 0 when the user speaks, so starting at 1 leaves it out of the list.
        for (size_t i = shape_.userSpeaks ? 1 : 0; i < speakers.size(); ++i) out += "  - " + speakers[i] + "\n";
        out += "duration_min: " + std::to_string(15 + pick(60)) + "\nsource: Ostrel\nasr: done\n---\n\n## Notes\n\n";
        out += chance(0.6) ? "_(User-added context. Empty until the user types here in the Library window.)_"
                           : sentence() + " " + sentence();
        out += "\n\n## Transcript\n\n";
        // One in fifty is a long meeting (about 80 KB); the rest about 12 KB.
        const size_t target = index % 50 == 7 ? 80000 : 9000 + pick(6000);
        // The target counts the front matter and notes already in out. Turns are added whole, so
        // the text runs a little past it, and the closing sections come on top.
        while (out.size() < target) {
            out.append("**").append(speakers[pick(speakers.size())]).append(":** ").append(sentence());
            for (size_t more = pick(4); more > 0; --more) out.append(" ").append(sentence());
            out += "\n\n";
        }
        out += "## Summary\n\n" + sentence() + " " + sentence() + "\n\n## Action Items\n\n- " + sentence() + "\n- " +
               sentence() + "\n\n<!-- /ostrel:ai -->\n";
        return out;
    }

private:
    // A uniform index from 0 to n - 1. n must be at least 1, since 0 - 1 wraps round to the
    // largest size_t.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
    std::string word() {
        if (!rare_.empty() && chance(shape_.rareWordChance)) return rare_;
        if (chance(0.7)) return fillerWords[pick(fillerWords.size())];
        // Skewed, so some topics are common and others selective.
        double u = std::uniform_real_distribution<double>(0, 1)(random_);
        // Cubing u pulls the draws to the front of the table: with 47 words, u = 0.5 gives 0.125 *
        // 47 = 5.875, index 5, so half of the draws fall on the first six words. The order of
        // topicWords thus sets how common a topic is. min() keeps the index inside the table.
        return topicWords[std::min(topicWords.size() - 1, static_cast<size_t>(u * u * u * topicWords.size()))];
    }
    std::string sentence() {
        std::string out;
        // n is drawn once, before the loop, and gives 6 to 17 words.
        for (size_t i = 0, n = 6 + pick(12); i < n; ++i) out.append(i > 0 ? " " : "").append(word());
        // At least six words were added and no table holds an empty one, so out[0] exists. It
        // raises a single byte, which suits these tables because their words start with an ASCII
        // letter.
        out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
        return out + ".";
    }

    std::mt19937 random_;
    CorpusShape shape_;
    std::string rare_;
};

} // namespace folder_corpus

using folder_corpus::CorpusShape;

// Writes `count` transcripts below `folder`; answers their bytes.
inline size_t writeCorpusFolder(const std::string& folder, size_t count, CorpusShape shape) {
    // The seed is fixed and the files are made in order, so a smaller count gives the same first
    // files as a larger one of the same shape.
    folder_corpus::CorpusWriter writer(20261215, shape);
    size_t bytes = 0;
    for (size_t i = 0; i < count; ++i) {
        // Files go round the folders in turn: 0, 8 and 16 land in folder-0, and the long meetings
        // 7 and 57 in folder-7 and folder-1.
        std::filesystem::path dir = std::filesystem::path(folder) / ("folder-" + std::to_string(i % 8));
        std::filesystem::create_directories(dir);
        std::string text = writer.transcript(i);
        char name[32];
        std::snprintf(name, sizeof name, "meeting-%05zu.md", i);
        // Binary mode keeps each newline one byte, so the sum matches the sizes on disk. The
        // temporary stream closes at the end of the statement. A file of the same name is
        // replaced, but others from an earlier, larger run stay.
        std::ofstream(dir / name, std::ios::binary) << text;
        bytes += text.size();
    }
    return bytes;
}

} // namespace ostrel::bench
