// The UTF-8 validators behind text::isValidUTF8, open to the tests so each
// can be checked against the other. Not part of the platform's interface.
//
// All accept exactly the well-formed UTF-8 of the Unicode standard: no
// overlong forms, no surrogates (U+D800..U+DFFF), nothing above U+10FFFF, no
// stray continuation bytes, no sequence cut short by the end of the input.
#pragma once

#include <string_view>

namespace ostrel::platform::text::detail {

// Skips ASCII in wide steps and decodes each sequence beyond it where it stands.
// Runs everywhere; the reference the block validator is compared with.
[[nodiscard]] bool isValidUTF8Scalar(std::string_view bytes);

// True when this build and this machine have the block validator (x86-64 with
// AVX2, chosen once at run time).
[[nodiscard]] bool hasBlockUTF8Validator();

// Checks 32 bytes at a time, ASCII or not, without decoding sequence by
// sequence; the scalar walk where hasBlockUTF8Validator() is false.
[[nodiscard]] bool isValidUTF8Blocks(std::string_view bytes);

// True when the machine also has AVX-512 with byte operations (chosen once
// at run time), for the validator of 64-byte blocks.
[[nodiscard]] bool hasWideBlockUTF8Validator();

// The same checks 64 bytes at a time; isValidUTF8Blocks() where
// hasWideBlockUTF8Validator() is false.
[[nodiscard]] bool isValidUTF8WideBlocks(std::string_view bytes);

} // namespace ostrel::platform::text::detail
