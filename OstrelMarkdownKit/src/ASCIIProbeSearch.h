// The field prefilter's search for its ASCII probes among the ASCII letters
// and digits of a text, in place: every probe is looked for at the bytes
// that may be its least common letter, and the places worth checking are
// found for all probes in one pass over sixty-four bytes at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::search_detail {

class ASCIIProbeSearch {
public:
    // Requires: every probe is ASCII and not empty.
    explicit ASCIIProbeSearch(std::vector<std::string> probes);

    // Whether some probe stands in the field's skeleton read in place (its
    // ASCII letters and digits, lower-cased, every other byte dropped) with
    // its anchor, its least common letter, at a byte in field[from, to).
    // The probe's other letters may stand outside [from, to), so stretches
    // that together cover a field say together what the whole field says.
    // Requires: from <= to <= field.size().
    bool meets(std::string_view field, size_t from, size_t to) const;

    // What the chunk test compares for one anchor: the anchor's byte, and
    // the probe's bytes on either side of it (none: 0).
    struct ChunkTest {
        char letter;
        char fold; // set in the text's byte before comparing: 0x20 for a letter, so both cases meet it
        char before;
        char after;
    };

private:
    struct Anchor {
        size_t probe; // index in probes_
        size_t at;    // index in the probe
    };

    bool meetsByChunks(std::string_view field, size_t from, size_t to) const;
    bool meetsByBytes(std::string_view field, size_t from, size_t to) const;

    std::vector<std::string> probes_;
    // Probes of lower-case letters and digits alone, as normalised words
    // give, are looked for a chunk at a time; any other, and one anchored
    // at a letter rare in text, at every byte that is its anchor.
    std::vector<Anchor> chunked_;
    std::vector<ChunkTest> chunkTests_; // one for each of chunked_
    std::vector<Anchor> byBytes_;
};

namespace detail {
// Whether this machine can take the chunk test sixty-four bytes in one step
// (AVX-512 with byte operations), which the search then does wherever wide
// chunks are in use.
bool probeSearchHasAVX512();
// For tests and fuzzing: false puts the thirty-two-byte form in its place.
// Gives the setting before.
bool useProbeSearchAVX512(bool use);
} // namespace detail

} // namespace ostrel::search_detail
