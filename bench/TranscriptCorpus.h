// The transcript generator of the search benchmark, shared by benchmarks that
// need the same realistic corpus in memory: several speakers, notes,
// machine-written sections, about 30 KB of turns per transcript, Zipf-shaped
// function words and a few topics per meeting. Deterministic for a seed.
#pragma once

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace ostrel::bench {

// Builds whole Markdown transcripts in memory from word tables and one seeded random engine.
// transcript() first sets the rare word, its rate and six topics as state of the Generator, then
// puts together front matter, notes, turns and closing sections through paragraph(), sentence()
// and word(), which depend on that state. The engine runs on from call to call, so a transcript
// depends on the calls before it, and an added or dropped draw changes all that follows. The order
// of commonWords matters, since zipf() favours the front.
const std::vector<std::string> commonWords = {
    "the",   "and",   "to",   "of",   "a",        "in",    "that",    "we",    "it",     "is",   "for",   "on",
    "with",  "this",  "be",   "so",   "I",        "you",   "they",    "have",  "was",    "are",  "not",   "but",
    "what",  "just",  "like", "can",  "think",    "if",    "about",   "do",    "would",  "know", "there", "all",
    "yeah",  "right", "one",  "get",  "our",      "at",    "or",      "going", "need",   "some", "them",  "from",
    "will",  "more",  "then", "also", "really",   "maybe", "because", "time",  "want",   "make", "see",   "good",
    "still", "mean",  "sure", "okay", "probably", "thing", "things",  "week",  "people", "team", "next",  "actually",
    "look",  "work",  "said", "last", "point",    "kind",  "little",  "again",
};

// Serves both as the source of a meeting's topics and as a thin spread of words from the whole
// domain. Both draws are uniform, so the order has no effect, but a word entered twice would come
// up twice as often.
const std::vector<std::string> domainWords = {
    "pricing",    "budget",     "roadmap",    "launch",      "customer",   "customers",   "design",    "review",
    "hiring",     "quarter",    "metrics",    "decision",    "decided",    "decide",      "risk",      "risks",
    "owner",      "owns",       "update",     "draft",       "deadline",   "feature",     "features",  "release",
    "sprint",     "backlog",    "estimate",   "estimates",   "contract",   "renewal",     "churn",     "retention",
    "onboarding", "flow",       "dashboard",  "analytics",   "pipeline",   "forecast",    "revenue",   "margin",
    "vendor",     "security",   "compliance", "audit",       "migration",  "database",    "latency",   "incident",
    "postmortem", "support",    "tickets",    "escalation",  "partner",    "partners",    "marketing", "campaign",
    "webinar",    "survey",     "feedback",   "interview",   "candidates", "offer",       "planning",  "priorities",
    "prioritize", "blocker",    "blockers",   "dependency",  "milestone",  "milestones",  "scope",     "timeline",
    "approval",   "legal",      "finance",    "procurement", "headcount",  "quarterly",   "annual",    "target",
    "targets",    "experiment", "rollout",    "beta",        "pilot",      "integration", "api",       "mobile",
    "checkout",   "invoice",    "billing",    "discount",    "trial",      "upgrade",     "downgrade", "agreement",
    "commitment", "discussed",
};

// Words a few transcripts only mention, so some queries are selective.
const std::vector<std::string> rareWords = {
    "kubernetes", "sharding",         "zanzibar",       "gdpr",         "soc2",
    "hackathon",  "offsite",          "rebrand",        "localization", "caf\u00E9",
    "na\u00EFve", "r\u00E9sum\u00E9", "d\u00E9j\u00E0",
};

// Needs at least five different names, the most that transcript() looks for besides "Me"; with
// fewer, its loop would not end.
const std::vector<std::string> speakerPool = {
    "Dana Ortiz",      "Lee Chen",    "Jos\u00E9 \u00C1lvarez",
    "Zo\u00EB Brandt", "Priya Raman", "S\u00F8ren Kj\u00E6r",
    "Amara Okafor",    "Tom Becker",  "Mei Tanaka",
    "Omar Haddad",     "Lena Novak",  "Chris Park",
};

const std::vector<std::string> titleWords = {
    "Weekly",   "Pricing", "Roadmap", "Launch",  "Budget", "Hiring", "Design",  "Customer", "Partner", "Sprint",
    "Planning", "Review",  "Sync",    "Standup", "Retro",  "1:1",    "Kickoff", "Check-in", "Offsite", "Q3",
};

// Holds the engine and the word state of the transcript being made. Both change during a call, so
// one object cannot serve two threads at once, and the same corpus needs the same seed and number
// of calls before it.
class Generator {
public:
    explicit Generator(unsigned seed) : random_(seed) {}

    // The index goes only into the title, as index % 97, so 5 and 102 both end in 5; the rest
    // comes from the engine.
    std::string transcript(size_t index) {
        std::string rare = rareWords[pick(rareWords.size())];
        // Each transcript leans on a handful of rare words with a low rate.
        rareRate_ = chance(0.25) ? 0.004 : 0.0;
        // Stored even when the rate is 0, in which case word() does not use it.
        rareWord_ = rare;
        topics_.clear();
        // The draws may repeat: a meeting can have fewer than six different topics, and one drawn
        // twice comes up twice as often.
        for (int i = 0; i < 6; ++i) topics_.push_back(domainWords[pick(domainWords.size())]);

        std::vector<std::string> speakers = {"Me"};
        // Two to five speakers besides "Me", so three to six in all.
        size_t others = 2 + pick(4);
        while (speakers.size() < others + 1) {
            const std::string& name = speakerPool[pick(speakerPool.size())];
            if (std::find(speakers.begin(), speakers.end(), name) == speakers.end()) speakers.push_back(name);
        }
        std::string title = titleWords[pick(titleWords.size())] + " " + titleWords[pick(titleWords.size())] + " " +
                            std::to_string(index % 97);
        int month = 1 + static_cast<int>(pick(12));
        int day = 1 + static_cast<int>(pick(28));
        char date[32];
        std::snprintf(date, sizeof date, "2026-%02d-%02d", month, day);

        std::string out = "---\ntitle: " + title + "\ndate: " + date + "\nparticipants:\n";
        // Starts at 1 to leave out "Me", who takes turns below without being listed as a
        // participant.
        for (size_t i = 1; i < speakers.size(); ++i) out += "  - " + speakers[i] + "\n";
        out += "duration_min: " + std::to_string(20 + pick(60)) + "\nsource: Ostrel\nasr: done\n---\n\n";
        out += "## Notes\n\n";
        out += chance(0.5) ? "_(User-added context. Empty until the user types here in the Library window.)_"
                           : paragraph(3);
        out += "\n\n## Transcript\n\n";
        // About 30 KB: turns until the target size, each one paragraph.
        const size_t target = 27000 + pick(6000);
        // One past the last index, so it equals no speaker and the first turn can go to anyone.
        size_t previous = speakers.size();
        // The target, 27,000 to 32,999 bytes, includes the front matter and notes. Turns are added
        // whole, so the text ends somewhat above it before the closing sections follow.
        while (out.size() < target) {
            size_t speaker = pick(speakers.size());
            // Hands a repeated turn to the next speaker, wrapping at the end: of four speakers, 3
            // becomes (3 + 1) % 4 = 0. With at least three speakers, nobody has two turns in a
            // row.
            if (speaker == previous) speaker = (speaker + 1) % speakers.size();
            previous = speaker;
            out += "**" + speakers[speaker] + ":** " + paragraph(1 + pick(4)) + "\n\n";
        }
        out += "## Summary\n\n" + paragraph(4) + "\n\n## Action Items\n\n";
        for (int i = 0; i < 3; ++i) out += "- " + speakers[pick(speakers.size())] + ": " + sentence() + "\n";
        out += "\n## Key Moments\n\n- " + sentence() + "\n- " + sentence() + "\n\n<!-- /ostrel:ai -->\n";
        return out;
    }

private:
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }

    // Function words follow a Zipf curve; each meeting talks mostly about its
    // own few topics and mentions the rest of the domain now and then.
    std::string word() {
        // With a rate of 0 the && skips chance(), so no random number is used up.
        if (rareRate_ > 0 && chance(rareRate_)) return rareWord_;
        double r = std::uniform_real_distribution<double>(0, 1)(random_);
        // One draw r picks the source, and the bounds are running totals: 75% common words, 18%
        // the meeting's topics, 4% the whole domain, 0.1% "1:1" and the remaining 2.9% a word with
        // an apostrophe. A changed share moves all the bounds after it.
        if (r < 0.75) return commonWords[zipf(commonWords.size())];
        if (r < 0.93) return topics_[pick(topics_.size())];
        if (r < 0.97) return domainWords[pick(domainWords.size())];
        if (r < 0.971) return "1:1";
        return chance(0.5) ? "team's" : "don't";
    }

    // A Zipf draw (exponent 1): index i comes with a weight of 1 / (i + 1).
    size_t zipf(size_t n) {
        double harmonic = 0;
        for (size_t i = 1; i <= n; ++i) harmonic += 1.0 / static_cast<double>(i);
        // Takes a point on the summed weights and walks along them until it is used up. For n = 3
        // the sum is about 1.83; a target of 1.2 falls to 0.2 after index 0 and to -0.3 after
        // index 1, so 1 is returned.
        double target = std::uniform_real_distribution<double>(0, harmonic)(random_);
        for (size_t i = 0; i < n; ++i) {
            target -= 1.0 / static_cast<double>(i + 1);
            if (target <= 0) return i;
        }
        // Reached when rounding leaves a tiny positive rest after the last weight.
        return n - 1;
    }

    // Joins 6 to 18 words, with a comma before about one in twelve of those after the first.
    std::string sentence() {
        size_t length = 6 + pick(13);
        std::string out;
        for (size_t i = 0; i < length; ++i) {
            std::string w = word();
            // w is a copy, so the table keeps its lower-case word. A first word such as "1:1" or
            // "I" stays as it is.
            if (i == 0 && !w.empty() && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 'a' + 'A');
            if (i > 0) out += chance(0.08) ? ", " : " ";
            out += w;
        }
        out += chance(0.15) ? "?" : ".";
        return out;
    }

    // Single spaces join the sentences, with no line break, so a turn stays one Markdown
    // paragraph.
    std::string paragraph(size_t sentences) {
        std::string out;
        for (size_t i = 0; i < sentences; ++i) {
            if (i > 0) out += ' ';
            out += sentence();
        }
        return out;
    }

    std::mt19937 random_;
    // Chance per word of rareWord_, set to 0.004 for about a quarter of the transcripts and 0 for
    // the others; 5,000 words give about 20 mentions.
    double rareRate_ = 0;
    std::string rareWord_;
    std::vector<std::string> topics_;
};

} // namespace ostrel::bench
