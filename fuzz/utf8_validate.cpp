// Fuzzes UTF-8 validation differentially: the block validators, the scalar one,
// text::isValidUTF8 and ICU's decoder must agree on every input, read as it
// comes and shifted behind runs of ASCII (and after a letter beyond ASCII), so
// every byte falls at each kind of place in a block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "OstrelPlatform/UTF8.h"
#include "UTF8Reference.h"
#include "UTF8_internal.h"

namespace {

namespace text = ostrel::platform::text;

void agree(std::string_view s) {
    const bool expected = ostrel::testing::validByICU(s);
    if (text::detail::isValidUTF8Scalar(s) != expected) std::abort();
    if (text::isValidUTF8(s) != expected) std::abort();
    if (text::detail::hasBlockUTF8Validator() && text::detail::isValidUTF8Blocks(s) != expected) std::abort();
    if (text::detail::hasWideBlockUTF8Validator() && text::detail::isValidUTF8WideBlocks(s) != expected) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    agree(input);
    std::string shifted;
    for (size_t shift : {1u, 31u, 63u, 97u, 127u, 191u, 255u}) {
        shifted.assign(shift, 'x');
        shifted.append(input);
        agree(shifted);
        shifted.replace(0, 2, "\xC3\xA9");
        agree(shifted);
    }
    return 0;
}
