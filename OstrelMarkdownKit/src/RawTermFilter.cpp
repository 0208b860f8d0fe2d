// Folding works one grapheme cluster at a time and leaves ASCII letters as
// their lower case, so a folded match that touches no non-ASCII character is
// a caseless byte match in the raw text, and one that does lies within the
// term's length of such a character. Those neighbourhoods (merged where they
// meet, and always cut at ASCII bytes) are folded and searched; the rest of
// the text never is. A neighbourhood whose characters each stand alone and
// fold to bytes the term does not hold cannot carry a match at all: the term
// would have to lie in the ASCII between them, where the raw search already
// looked. Such a neighbourhood is not even folded. A term beyond ASCII has
// a byte that only the folding of a character beyond ASCII gives, so its
// matches too lie in those neighbourhoods, which are all it needs folded.
#include "OstrelMarkdownKit/RawTermFilter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "CaselessScan.h"
#include "CodePointFolds.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace text = platform::text;

namespace {

using caseless_scan::nextNonASCII;

// The folding of `window` put together from its ASCII, lowered, and the
// foldings of its runs beyond ASCII, when each run folds the same wherever
// it stands; false otherwise.
bool spliced(std::string_view window, std::string& out) {
    out.clear();
    for (size_t i = 0; i < window.size();) {
        const size_t run = nextNonASCII(window, i);
        const size_t mark = out.size();
        out.append(window.data() + i, run - i);
        for (size_t k = mark; k < out.size(); ++k) out[k] = caseless_scan::lowerByte(out[k]);
        i = run;
        if (i == window.size()) break;
        const code_point_folds::RunKind& kind = code_point_folds::kindOfRunAt(window, i, i);
        if (!kind.known) return false;
        out.append(kind.folded, kind.length);
    }
    return true;
}

// Whether `term` occurs, overlapping the run's folding, in the folding of
// the text around one run [start, end) that folds the same wherever it
// stands: ASCII, lowered, from `from` up to the run, the run's folding, then
// ASCII up to `to`. Matches that miss the run lie in the ASCII, where the
// caseless search looks.
bool holdsAcross(std::string_view raw, size_t from, size_t start, size_t end, size_t to,
                 const code_point_folds::RunKind& run, std::string_view term) {
    const size_t before = start - from;
    const size_t folding = run.length;
    const size_t size = before + folding + (to - end);
    const size_t m = term.size();
    auto at = [&](size_t x) {
        if (x < before) return caseless_scan::lowerByte(raw[from + x]);
        if (x < before + folding) return run.folded[x - before];
        return caseless_scan::lowerByte(raw[end + (x - before - folding)]);
    };
    const size_t first = before >= m ? before - m + 1 : 0;
    for (size_t q = first; q < before + folding && q + m <= size; ++q) {
        size_t k = 0;
        while (k < m && at(q + k) == term[k]) ++k;
        if (k == m) return true;
    }
    return false;
}

} // namespace

// What the scan of one folded term knows of the characters beyond ASCII, by
// their first two bytes: those decide a character below U+0800 and a block
// of 64 above it, so the measures of a text's few scripts fill a few lines
// of a table of about 3 KB that stays in the cache, where the kinds of whole
// runs take a look-up by all their bytes each.
class RawTermFilter::Measures {
public:
    explicit Measures(std::string_view folded) : folded_(folded), ascii_(text::isASCII(folded)) {
        for (char c : folded_) inTerm_.add(static_cast<unsigned char>(c));
        if (!ascii_) {
            const size_t at = nextNonASCII(folded_, 0);
            size_t end = at + 1;
            while (end < folded_.size() && (static_cast<unsigned char>(folded_[end]) & 0xC0) == 0x80) ++end;
            lead_ = folded_.substr(at, end - at);
        }
    }

    const std::string& term() const { return folded_; }
    bool ascii() const { return ascii_; }
    const code_point_folds::ASCIISet& inTerm() const { return inTerm_; }
    std::string_view lead() const { return lead_; }

    // Whether the run beyond ASCII that starts at `start` of the `n` bytes
    // at `p` is one no match reaches into, as the run's kind would tell, with
    // `end` set to the first ASCII byte after it (or `n`): for an ASCII term,
    // its characters all add only bytes beyond ASCII and one adds some, or
    // they all stand alone with foldings that hold none of the term's bytes
    // and one folds to some; for a term beyond ASCII, they all stand alone
    // with foldings that lack its lead. False also when the measures cannot
    // tell.
    bool bars(const unsigned char* p, size_t n, size_t start, size_t& end) {
        // What holds for every character so far, and for some.
        uint8_t every = 0xFF;
        uint8_t some = 0;
        const uint8_t barring = ascii_ ? kNoASCII | kFree : kFree;
        size_t i = start;
        while (i < n && p[i] >= 0x80) {
            const unsigned char lead = p[i];
            if (lead < kFirstLead || lead > kLastLead || i + 1 >= n || (p[i + 1] & 0xC0) != 0x80) break;
            const size_t line = static_cast<size_t>(lead - kFirstLead) * 64 + (p[i + 1] & 0x3F);
            uint8_t measure = measures_[line];
            if (measure == 0) measure = filled(lead, p[i + 1]);
            if ((measure & (kExact | kByThird)) != 0) {
                // Two or three bytes: the third only has to continue it.
                const size_t length = lead < 0xE0 ? 2 : 3;
                if (length == 3 && (i + 2 >= n || (p[i + 2] & 0xC0) != 0x80)) break;
                if ((measure & kByThird) != 0) measure = thirds_[byThird_[line]][p[i + 2] & 0x3F];
                i += length;
            } else {
                const int32_t c = code_point_folds::decodeAt(p, n, i);
                if (c < 0) break;
                measure = flagsOf(c);
            }
            every &= measure;
            some |= measure;
            if ((every & barring) == 0) break;
        }
        if (i < n && p[i] >= 0x80) {
            end = caseless_scan::nextASCII(std::string_view(reinterpret_cast<const char*>(p), n), i);
            return false;
        }
        end = i;
        if (!ascii_) return (every & kFree) != 0;
        return ((every & kNoASCII) != 0 && (some & kGives) != 0) || ((every & kFree) != 0 && (some & kFreeFolds) != 0);
    }

private:
    static constexpr unsigned char kFirstLead = 0xC2;
    static constexpr unsigned char kLastLead = 0xF4;
    // A measure: what holds for every character it covers. 0 is not worked
    // out yet; with kExact, it is each one's own.
    static constexpr uint8_t kSeen = 1;
    static constexpr uint8_t kExact = 2;
    static constexpr uint8_t kNoASCII = 4;    // its share holds no ASCII
    static constexpr uint8_t kGives = 8;      // ... and is never empty
    static constexpr uint8_t kFree = 16;      // alone, its folding lacks the term's bytes (ASCII) or lead
    static constexpr uint8_t kFreeFolds = 32; // ... and is not empty
    // Its block's characters differ, and each has its own measure in the
    // block's line of `thirds_`, by its third byte.
    static constexpr uint8_t kByThird = 64;
    static constexpr size_t kMostBlocks = 255;

    uint8_t flagsOf(int32_t c) const {
        const code_point_folds::Character character = code_point_folds::characterOf(c);
        uint8_t flags = kSeen;
        if (character.noASCII) flags |= kNoASCII;
        if (character.noASCII && character.leavesSome) flags |= kGives;
        if (character.alone) {
            const std::string_view folding(character.folded, character.length);
            bool free = true;
            if (ascii_) {
                for (char byte : folding) {
                    const auto b = static_cast<unsigned char>(byte);
                    if (b < 0x80 && inTerm_.has(b)) free = false;
                }
            } else {
                free = folding.find(lead_) == std::string_view::npos;
            }
            if (free) flags |= folding.empty() ? kFree : kFree | kFreeFolds;
        }
        return flags;
    }

    [[gnu::noinline]] uint8_t filled(unsigned char lead, unsigned char second) {
        uint8_t& measure = measures_[static_cast<size_t>(lead - kFirstLead) * 64 + (second & 0x3F)];
        if (lead < 0xE0) {
            measure = flagsOf(((lead & 0x1F) << 6) | (second & 0x3F)) | kExact;
        } else if (lead < 0xF0) {
            const int32_t base = ((lead & 0x0F) << 12) | ((second & 0x3F) << 6);
            if (base < 0x800 || (base >= 0xD800 && base <= 0xDFFF)) {
                // Overlong or a surrogate: no such character is well-formed.
                measure = kSeen | kExact;
            } else {
                // One measure for the block when its characters all agree,
                // else one for each.
                const uint8_t first = flagsOf(base);
                bool same = true;
                for (int32_t k = 1; k < 64 && same; ++k) same = flagsOf(base + k) == first;
                if (same) {
                    measure = first | kExact;
                } else if (thirds_.size() < kMostBlocks) {
                    byThird_[static_cast<size_t>(lead - kFirstLead) * 64 + (second & 0x3F)] =
                        static_cast<uint8_t>(thirds_.size());
                    std::array<uint8_t, 64>& line = thirds_.emplace_back();
                    for (int32_t k = 0; k < 64; ++k) line[static_cast<size_t>(k)] = flagsOf(base + k);
                    measure = kSeen | kByThird;
                } else {
                    measure = kSeen;
                }
            }
        } else {
            // A block of 4,096 is worth no look-up of each; its characters
            // are measured one by one.
            measure = kSeen;
        }
        return measure;
    }

    std::string folded_;
    bool ascii_;
    code_point_folds::ASCIISet inTerm_;
    std::string lead_;
    std::array<uint8_t, (kLastLead - kFirstLead + 1) * 64> measures_{};
    std::array<uint8_t, (kLastLead - kFirstLead + 1) * 64> byThird_{};
    std::vector<std::array<uint8_t, 64>> thirds_;
};

bool RawTermFilter::holdsASCIICaseless(std::string_view hay, std::string_view needle) {
    return caseless_scan::holdsASCIICaseless(hay, needle);
}

RawTermFilter::RawTermFilter(const std::vector<std::string>& terms) {
    std::unordered_set<std::string> seen;
    for (const std::string& term : terms) {
        // Line breaks are rewritten (CR LF) or inserted (between a turn's
        // paragraphs) by the parser, so such a term is not judged here.
        if (term.find_first_of("\r\n") != std::string::npos) continue;
        std::string folded = text::folded(term);
        if (folded.empty()) continue;
        // A term given again rules out nothing more, and would cost another
        // pass over every file.
        if (!seen.insert(folded).second) continue;
        measures_.push_back(std::make_unique<Measures>(folded));
    }
}

RawTermFilter::~RawTermFilter() = default;
RawTermFilter::RawTermFilter(RawTermFilter&&) noexcept = default;
RawTermFilter& RawTermFilter::operator=(RawTermFilter&&) noexcept = default;

bool RawTermFilter::mayMatch(std::string_view raw) const {
    return std::all_of(measures_.begin(), measures_.end(),
                       [&](const std::unique_ptr<Measures>& term) { return mayHold(raw, *term, scratch_); });
}

bool RawTermFilter::mayHoldFolded(std::string_view raw, std::string_view folded) {
    std::string scratch;
    return mayHoldFolded(raw, folded, scratch);
}

RawTermFilter::Measures& RawTermFilter::lateMeasures(std::string_view folded) {
    // A document's fields are judged for a query's few terms, one after
    // another or in turn, so the measures of the terms judged lately on this
    // thread serve the next fields too.
    constexpr size_t kRemembered = 8;
    thread_local std::vector<std::unique_ptr<Measures>> lately;
    auto known = std::find_if(lately.begin(), lately.end(),
                              [&](const std::unique_ptr<Measures>& measures) { return measures->term() == folded; });
    if (known == lately.end()) {
        if (lately.size() >= kRemembered) lately.erase(lately.begin());
        lately.push_back(std::make_unique<Measures>(folded));
        known = lately.end() - 1;
    }
    return **known;
}

bool RawTermFilter::mayHoldFolded(std::string_view raw, std::string_view folded, std::string& scratch) {
    return mayHold(raw, lateMeasures(folded), scratch);
}

std::optional<bool> RawTermFilter::holdsFoldedASCII(std::string_view raw, std::string_view folded,
                                                    std::string& scratch) {
    // The folding cuts the text between any two ASCII bytes and lowers each
    // ASCII byte that has ASCII after it (or ends the text) and no stretch
    // beyond ASCII reaching it: a caseless match with ASCII (or an end) on
    // both sides is lowered byte for byte, and so held. One against a byte
    // beyond ASCII is folded with it, which is left to the whole folding.
    const size_t m = folded.size();
    bool againstWide = false;
    for (size_t from = 0;;) {
        const size_t at = caseless_scan::findCaseless(raw, folded, from);
        if (at == std::string_view::npos) break;
        const bool asciiBefore = at == 0 || static_cast<unsigned char>(raw[at - 1]) < 0x80;
        const bool asciiAfter = at + m == raw.size() || static_cast<unsigned char>(raw[at + m]) < 0x80;
        if (asciiBefore && asciiAfter) return true;
        againstWide = true;
        from = at + 1;
    }
    if (againstWide) return std::nullopt;
    // With no caseless match at all, every match of the folding lies where
    // some character beyond ASCII folds: in the neighbourhoods, which are
    // folded exactly.
    size_t start = nextNonASCII(raw, 0);
    return holdsNearWide(raw, lateMeasures(folded), scratch, start, raw.size());
}

bool RawTermFilter::mayHold(std::string_view raw, Measures& measures, std::string& scratch) {
    const std::string_view folded = measures.term();
    const size_t n = raw.size();
    size_t start = nextNonASCII(raw, 0);
    if (!measures.ascii()) return holdsNearWide(raw, measures, scratch, start, n);
    if (start == n) return holdsASCIICaseless(raw, folded);
    if (folded.size() < 2) return holdsASCIICaseless(raw, folded) || holdsNearWide(raw, measures, scratch, start, n);
    // An ASCII term that ß, ä or é fold into is found in a German text by
    // the neighbourhoods, an English word by the caseless search: the two go
    // through the text side by side, a stretch at a time, so that whichever
    // meets a match first ends the test early in the text for both.
    constexpr size_t kStretch = 2048;
    static_assert(kStretch % 16 == 0, "the sixteen-byte steps cover a stretch whole");
    for (size_t at = 0;; at += kStretch) {
        // Reaching this far past the stretch, the steps look at every match
        // that starts in it, and no step is left over for a slower search.
        const std::string_view piece = raw.substr(at, kStretch + folded.size() + 14);
        if (at + piece.size() >= n) {
            return holdsASCIICaseless(piece, folded) || holdsNearWide(raw, measures, scratch, start, n);
        }
        bool found = false;
        unsigned unused = 0;
        const size_t stopped = caseless_scan::scanSteps(piece, folded, found, false, unused);
        // Where there are no such steps, the plain search does it all.
        if (!found && stopped < kStretch) found = text::findASCIICaseless(piece, folded, stopped).has_value();
        if (found) return true;
        if (start < at + kStretch && holdsNearWide(raw, measures, scratch, start, at + kStretch)) return true;
    }
}

bool RawTermFilter::holdsNearWide(std::string_view raw, Measures& measures, std::string& scratch, size_t& start,
                                  size_t until) {
    const std::string_view folded = measures.term();
    const bool asciiTerm = measures.ascii();
    const auto* bytes = reinterpret_cast<const unsigned char*>(raw.data());
    const size_t n = raw.size();
    const size_t pad = folded.size() + 1;
    // The run test of ASCII terms: a run whose folding holds none of the
    // term's bytes cannot be part of a match.
    const code_point_folds::ASCIISet& inTerm = measures.inTerm();
    // A term beyond ASCII has bytes beyond ASCII only a run's folding gives,
    // and ASCII stands between any two runs: the bytes of its first character
    // beyond ASCII lie within the folding of one run. A run that folds the
    // same wherever it stands and whose folding lacks them gives that
    // character to no match, and a window of such runs holds none.
    const std::string_view lead = measures.lead();
    auto bars = [&](const code_point_folds::RunKind& kind) {
        if (asciiTerm) return kind.bars(inTerm);
        return kind.known && std::string_view(kind.folded, kind.length).find(lead) == std::string_view::npos;
    };
    // Whether the run at `from` is one no match reaches into, with `end` set
    // to where it ends: by the measures of its characters, or else by its
    // kind, then left in `kind`.
    const code_point_folds::RunKind* kind = nullptr;
    auto runBars = [&](size_t from, size_t& end) {
        kind = nullptr;
        if (measures.bars(bytes, n, from, end)) return true;
        kind = &code_point_folds::kindOfRunAt(raw, from, end);
        return bars(*kind);
    };
    auto foldWindow = [&](std::string_view window) {
        scratch.clear();
        code_point_folds::appendFolded(window, scratch);
        return scratch.find(folded) != std::string::npos;
    };
    while (start < n && start < until) {
        // A window from pad bytes before a run of non-ASCII bytes to pad
        // bytes after the last run that lies within reach of it; one whose
        // runs no match can reach into is not folded.
        size_t end = start;
        bool barred = runBars(start, end);
        bool single = true;
        size_t next = nextNonASCII(raw, end);
        while (next < n && next - end <= 2 * pad) {
            single = false;
            // Once one run is open to a match the window is folded whole,
            // and the rest need only be passed.
            if (barred) {
                barred = runBars(next, end);
            } else {
                end = caseless_scan::nextASCII(raw, next);
            }
            next = nextNonASCII(raw, end);
        }
        const size_t from = start > pad ? start - pad : 0;
        const size_t to = std::min(n, end + pad);
        if (!barred) {
            // The kind of a window's one run is the last looked up.
            const code_point_folds::RunKind* only = single ? kind : nullptr;
            if (only != nullptr && only->known) {
                if (holdsAcross(raw, from, start, end, to, *only, folded)) return true;
            } else {
                const std::string_view window = raw.substr(from, to - from);
                if (spliced(window, scratch) ? scratch.find(folded) != std::string::npos : foldWindow(window))
                    return true;
            }
        }
        start = next;
    }
    return false;
}

} // namespace ostrel
