// Text services over ICU. This header gathers them all: UTF-8 and UTF-16
// (UTF8.h), case mapping and folding (CaseFolding.h), grapheme clusters and
// words (TextBreaks.h), and here character classes, trimming, normalisation
// and the splitting helpers.
//
// All texts are UTF-8 std::string. Offsets are byte offsets into UTF-8 unless a
// name says UTF-16. Nothing here depends on the process locale.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelPlatform/CaseFolding.h"
#include "OstrelPlatform/TextBreaks.h"
#include "OstrelPlatform/UTF8.h"

namespace ostrel::platform::text {

// ---- Character classes (by code point) -------------------------------------

// Blanks: the space separators (general category Zs) and TAB.
bool isBlank(char32_t c);
// Blanks plus LF, CR, VT, FF, U+0085, U+2028, U+2029.
bool isWhitespaceOrNewline(char32_t c);
// LF, CR, VT, FF, U+0085, U+2028, U+2029.
bool isLineBreak(char32_t c);
// The Unicode White_Space property.
bool isUnicodeWhiteSpace(char32_t c);
bool isLetter(char32_t c);         // general category L*
bool isMark(char32_t c);           // M*
bool isNonspacingMark(char32_t c); // Mn
bool isNumber(char32_t c);         // N*
bool isDecimalDigit(char32_t c);   // Nd
bool isAlphanumeric(char32_t c);   // L*, M*, N*
bool isPunctuation(char32_t c);    // P*
bool isSymbol(char32_t c);         // S*
bool isUppercase(char32_t c);      // Lu or Uppercase property
bool isAlphabetic(char32_t c);     // the Alphabetic property
bool hasNumericValue(char32_t c);  // any Numeric_Type but None (digits, "½", "Ⅻ", "五")

// ---- Trimming ---------------------------------------------------------------

std::string_view trimBlanks(std::string_view s);
std::string_view trimWhitespaceAndNewlines(std::string_view s);
std::string_view trimUnicodeWhiteSpace(std::string_view s);
// Removes code points matching `pred` from both ends.
std::string_view trimIf(std::string_view s, bool (*pred)(char32_t));
// Each run of blanks and line breaks as one space, and none at either end.
std::string collapseWhitespace(std::string_view s);

// ---- Normalisation and ordering --------------------------------------------

std::string nfc(std::string_view s);
std::string nfd(std::string_view s);
// Unicode canonical equivalence (the platform's string equality).
bool canonicallyEqual(std::string_view a, std::string_view b);
// Code-point order of the NFC forms of whole strings (never per path component).
bool codePointLess(std::string_view a, std::string_view b);

// ---- Splitting and searching helpers ---------------------------------------

std::vector<std::string> split(std::string_view s, std::string_view separator);
std::string join(const std::vector<std::string>& parts, std::string_view separator);
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);
bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
// Replaces each CR LF pair with LF; a lone CR stays.
std::string normalizeCRLF(std::string_view s);

} // namespace ostrel::platform::text
