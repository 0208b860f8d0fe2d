// Number reading with the platform's strict rules, independent of the locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ostrel::platform {

// An optional leading "+" or "-", then one or more ASCII digits, within the
// 64-bit range; nothing else (no blanks, no octal or hex, "+" alone fails).
std::optional<int64_t> parseInt64(std::string_view text);
std::optional<uint64_t> parseUInt64(std::string_view text);
std::optional<int> parseInt(std::string_view text);
// Decimal notation with optional sign, fraction and exponent ("12.5", "-1e3",
// ".5", "5."); also "inf", "infinity", "nan" in any case. No blanks, no hex.
std::optional<double> parseDouble(std::string_view text);

// Saturating conversion of a double to int64 (NaN gives 0), truncating toward zero.
int64_t saturatingInt64(double value);

} // namespace ostrel::platform
