// The byte tests of the text scans that take thirty-two bytes at a time, in
// the functions built for AVX2 and chosen for it at run time.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

namespace ostrel::lanes32 {

__attribute__((target("avx2"))) inline __m256i load32(const char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
// Where the bytes are `c`.
__attribute__((target("avx2"))) inline __m256i is32(__m256i x, char c) {
    return _mm256_cmpeq_epi8(x, _mm256_set1_epi8(c));
}
// Where the bytes lie in [low, high], as signed bytes: for ASCII ranges.
__attribute__((target("avx2"))) inline __m256i within32(__m256i x, char low, char high) {
    return _mm256_and_si256(_mm256_cmpgt_epi8(x, _mm256_set1_epi8(static_cast<char>(low - 1))),
                            _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(high + 1)), x));
}

} // namespace ostrel::lanes32
#endif
