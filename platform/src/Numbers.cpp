// Locale-independent number reading with strict syntax: std::from_chars does
// the conversion, the sign and the accepted forms are checked here first.
#include "OstrelPlatform/Numbers.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>
#include <system_error>

namespace ostrel::platform {

namespace {

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Splits off one leading sign; `negative` tells which.
std::string_view splitSign(std::string_view text, bool& negative) {
    negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    return text;
}

bool equalsIgnoringASCIICase(std::string_view text, std::string_view lowerWord) {
    if (text.size() != lowerWord.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerWord[i]) return false;
    }
    return true;
}

} // namespace

std::optional<int64_t> parseInt64(std::string_view text) {
    bool negative = false;
    const std::string_view digits = splitSign(text, negative);
    if (!allDigits(digits)) return std::nullopt;
    // Keep the "-" so that the most negative value converts without overflow.
    const char* first = negative ? digits.data() - 1 : digits.data();
    const char* last = digits.data() + digits.size();
    int64_t value = 0;
    const auto result = std::from_chars(first, last, value);
    if (result.ec != std::errc() || result.ptr != last) return std::nullopt;
    return value;
}

std::optional<uint64_t> parseUInt64(std::string_view text) {
    bool negative = false;
    const std::string_view digits = splitSign(text, negative);
    if (!allDigits(digits)) return std::nullopt;
    uint64_t value = 0;
    const char* last = digits.data() + digits.size();
    const auto result = std::from_chars(digits.data(), last, value);
    if (result.ec != std::errc() || result.ptr != last) return std::nullopt;
    if (negative && value != 0) return std::nullopt; // "-0" is still zero
    return value;
}

std::optional<int> parseInt(std::string_view text) {
    const std::optional<int64_t> value = parseInt64(text);
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

std::optional<double> parseDouble(std::string_view text) {
    bool negative = false;
    const std::string_view body = splitSign(text, negative);
    const double sign = negative ? -1.0 : 1.0;
    if (equalsIgnoringASCIICase(body, "inf") || equalsIgnoringASCIICase(body, "infinity"))
        return sign * std::numeric_limits<double>::infinity();
    if (equalsIgnoringASCIICase(body, "nan")) return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
    // Decimal notation only: requiring a digit or a point first refuses a
    // second sign and blanks; from_chars stops at the "x" of hex, which the
    // whole-text check then refuses.
    if (body.empty() || !((body[0] >= '0' && body[0] <= '9') || body[0] == '.')) return std::nullopt;
    double value = 0;
    const char* last = body.data() + body.size();
    const auto result = std::from_chars(body.data(), last, value, std::chars_format::general);
    if (result.ptr != last) return std::nullopt;
    if (result.ec == std::errc::result_out_of_range) {
        // The syntax is fine but the magnitude is not representable: take
        // the C library's rounding to infinity or zero, in the "C" locale.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        const std::string copy(body);
        value = strtod_l(copy.c_str(), nullptr, cLocale);
    } else if (result.ec != std::errc()) {
        return std::nullopt;
    }
    return sign * value;
}

int64_t saturatingInt64(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

} // namespace ostrel::platform
