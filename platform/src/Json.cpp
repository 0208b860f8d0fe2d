// JSON output through our own writer (nlohmann's dump() differs in number
// form, slash escaping and pretty layout from what readers of our files and
// envelopes expect), JSON parsing, and the strict typed decoding helpers.
#include "OstrelPlatform/Json.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "OstrelPlatform/UTF8.h"

namespace ostrel::platform {

namespace {

// Values nested deeper than this are refused instead of risking the stack.
constexpr int kMaxWriteDepth = 1000;

// Unescaped bytes are copied in runs: runStart marks the first byte not yet written, and flush
// copies from there up to the byte that needs an escape. For a"b the quote at index 1 flushes a,
// appends its escape and sets runStart to 2; the last flush copies b. On bad UTF-8 this throws
// with `out` already partly extended, so the text must then be dropped.
void appendString(std::string& out, std::string_view s, bool escapeSlashes) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    size_t runStart = 0;
    size_t i = 0;
    const auto flush = [&](size_t upTo) { out.append(s.data() + runStart, upTo - runStart); };
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const text::DecodedCodePoint decoded = text::codePointAt(s, i);
            if (!decoded.valid) throw JsonEncodingError("Text is not valid UTF-8.");
            i += decoded.length;
            continue;
        }
        const char* escape = nullptr;
        switch (c) {
            case '"': escape = "\\\""; break;
            case '\\': escape = "\\\\"; break;
            case '\n': escape = "\\n"; break;
            case '\r': escape = "\\r"; break;
            case '\t': escape = "\\t"; break;
            case '\b': escape = "\\b"; break;
            case '\f': escape = "\\f"; break;
            case '/': escape = escapeSlashes ? "\\/" : nullptr; break;
            default: break;
        }
        // A slash that is not to be escaped also lands here, with no escape set, and stays in the
        // run like any ordinary character.
        if (escape == nullptr && c >= 0x20) {
            ++i;
            continue;
        }
        flush(i);
        if (escape != nullptr) {
            out.append(escape);
        } else {
            const char unicode[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            out.append(unicode, sizeof unicode);
        }
        ++i;
        runStart = i;
    }
    flush(s.size());
    out.push_back('"');
}

// `depth` is the level of the line being started, two spaces each: elements pass their container's
// depth plus one, the closing bracket the container's own.
void newline(std::string& out, int depth) {
    out.push_back('\n');
    out.append(static_cast<size_t>(depth) * 2, ' ');
}

// Recurses once per nesting level, appending to the one shared string. An exception from any level
// leaves that string unfinished.
void writeValue(std::string& out, const Json& value, const JsonWriteOptions& options, int depth) {
    // The root has depth 0, so a value inside 1000 containers is still written and one inside 1001
    // is refused. The test comes before the switch and so counts scalars too.
    if (depth > kMaxWriteDepth) throw JsonEncodingError("JSON value is nested too deeply.");
    switch (value.type()) {
        case Json::value_t::null: out.append("null"); return;
        case Json::value_t::boolean: out.append(value.get<bool>() ? "true" : "false"); return;
        case Json::value_t::number_integer: out.append(std::to_string(value.get<int64_t>())); return;
        // Unsigned numbers are a kind of their own; reading them as int64_t would turn those above
        // 9223372036854775807 negative.
        case Json::value_t::number_unsigned: out.append(std::to_string(value.get<uint64_t>())); return;
        case Json::value_t::number_float: out.append(formatJsonDouble(value.get<double>())); return;
        case Json::value_t::string:
            appendString(out, value.get_ref<const std::string&>(), options.escapeSlashes);
            return;
        case Json::value_t::array: {
            // Without this case the pretty form would put a line break between the brackets of an
            // empty array.
            if (value.empty()) {
                out.append("[]");
                return;
            }
            out.push_back('[');
            bool first = true;
            for (const Json& element : value) {
                if (!first) out.push_back(',');
                first = false;
                if (options.pretty) newline(out, depth + 1);
                writeValue(out, element, options, depth + 1);
            }
            if (options.pretty) newline(out, depth);
            out.push_back(']');
            return;
        }
        case Json::value_t::object: {
            if (value.empty()) {
                out.append("{}");
                return;
            }
            // The object map orders keys with std::string's comparison, which is
            // unsigned byte order: code-point order for UTF-8 keys.
            out.push_back('{');
            bool first = true;
            for (const auto& [key, element] : value.get_ref<const Json::object_t&>()) {
                if (!first) out.push_back(',');
                first = false;
                if (options.pretty) newline(out, depth + 1);
                appendString(out, key, options.escapeSlashes);
                out.append(options.pretty ? " : " : ":");
                writeValue(out, element, options, depth + 1);
            }
            if (options.pretty) newline(out, depth);
            out.push_back('}');
            return;
        }
        // These kinds leave the switch for the throw below. With no default label, the compiler
        // can warn when a kind is not handled.
        case Json::value_t::binary:
        case Json::value_t::discarded: break;
    }
    throw JsonEncodingError("JSON value has no text form.");
}

// Builds the error and leaves the throwing to the caller. The key appears both in the message and
// as a field of the error; an empty key is left out of the text. A number where text was wanted
// under id reads "Expected a string for key 'id', found number."
JsonDecodingError typeMismatch(std::string_view expected, const Json& found, std::string_view key) {
    std::string message = "Expected " + std::string(expected);
    if (!key.empty()) message += " for key '" + std::string(key) + "'";
    message += ", found " + std::string(found.type_name()) + ".";
    return JsonDecodingError(JsonDecodingError::Kind::typeMismatch, std::string(key), message);
}

// Null has its own error kind, so a caller can tell a value left null from one of the wrong type.
JsonDecodingError valueNotFound(std::string_view expected, std::string_view key) {
    std::string message = "Expected " + std::string(expected);
    if (!key.empty()) message += " for key '" + std::string(key) + "'";
    message += ", found null.";
    return JsonDecodingError(JsonDecodingError::Kind::valueNotFound, std::string(key), message);
}

} // namespace

// Splits the number into its significant digits and a decimal exponent, then lays them out again:
// 912.4 becomes digits 9124 with exponent 2. A whole double gets no ".0", so 3.0 is written as 3
// and reads back as an integer.
std::string formatJsonDouble(double value) {
    if (!std::isfinite(value)) throw JsonEncodingError("Cannot write a non-finite number in JSON.");
    // Negative zero compares equal to 0, so only the sign bit can tell the two apart.
    if (value == 0) return std::signbit(value) ? "-0" : "0";

    // Shortest round-trip digits in scientific form, e.g. "-9.124e+02".
    char buffer[64];
    // The longest shortest-form double takes 24 characters, as in -1.7976931348623157e+308, so the
    // buffer cannot run out and the error code needs no check.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view scientific(buffer, static_cast<size_t>(result.ptr - buffer));
    const size_t ePos = scientific.find('e');
    std::string_view mantissa = scientific.substr(0, ePos);
    const bool negative = !mantissa.empty() && mantissa[0] == '-';
    if (negative) mantissa.remove_prefix(1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits.push_back(c);
    int exponent = 0;
    {
        // from_chars takes a leading minus but no plus, so the plus of "+02" has to go first.
        std::string_view e = scientific.substr(ePos + 1);
        if (!e.empty() && e[0] == '+') e.remove_prefix(1);
        std::from_chars(e.data(), e.data() + e.size(), exponent);
    }

    std::string out = negative ? "-" : "";
    constexpr double kTwoTo53 = 9007199254740992.0;
    // Plain notation covers exponents from -4 up to 2^53 inclusive. 0.0001 is written out, while
    // 0.00001 becomes 1e-05; 9007199254740992 stays plain, while the next double becomes
    // 9.007199254740994e+15.
    if (exponent < -4 || std::fabs(value) > kTwoTo53) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        out += exponent < 0 ? "e-" : "e+";
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) out += '0';
        out += std::to_string(magnitude);
        return out;
    }
    // For 0.00012 the digits are 12 and the exponent is -4: three zeros follow the point, then the
    // digits.
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += digits;
        return out;
    }
    // The exponent is 0 to 15 here, so at most 16 digits stand before the point. 1500 has digits
    // 15 and exponent 3, needs four places and gets two zeros; 912.4 needs three and is split
    // after 912.
    const size_t integerDigits = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= integerDigits) {
        out += digits;
        out.append(integerDigits - digits.size(), '0');
    } else {
        out.append(digits, 0, integerDigits);
        out += '.';
        out.append(digits, integerDigits, std::string::npos);
    }
    return out;
}

// Returns the complete text or throws; a partly written string never reaches the caller. No line
// break is added at the end.
std::string writeJson(const Json& value, const JsonWriteOptions& options) {
    std::string out;
    writeValue(out, value, options, 0);
    return out;
}

namespace {

// The whole number a JSON number's text names exactly ("3.0", "1e2",
// "-40E-1"), when it lies in the 64-bit range of the integer kinds; absent
// for a fraction, for one past the range and for negative zero, which stay
// doubles.
std::optional<Json> exactInteger(std::string_view lexeme) {
    // Works on the text alone, so no rounding can creep in. The digits are gathered without the
    // point, and the exponent drops by one for each decimal: "-40E-1" gives digits 40 and exponent
    // -1, loses its trailing zero and becomes -4.
    const bool negative = lexeme.starts_with('-');
    if (negative) lexeme.remove_prefix(1);
    std::string digits;
    size_t at = 0;
    for (; at < lexeme.size() && lexeme[at] >= '0' && lexeme[at] <= '9'; ++at) digits += lexeme[at];
    int64_t exponent = 0;
    if (at < lexeme.size() && lexeme[at] == '.') {
        for (++at; at < lexeme.size() && lexeme[at] >= '0' && lexeme[at] <= '9'; ++at) {
            digits += lexeme[at];
            --exponent;
        }
    }
    if (at < lexeme.size() && (lexeme[at] == 'e' || lexeme[at] == 'E')) {
        ++at;
        const bool down = at < lexeme.size() && lexeme[at] == '-';
        if (at < lexeme.size() && (lexeme[at] == '-' || lexeme[at] == '+')) ++at;
        // The cap applied at each digit keeps an exponent of any length from overflowing.
        // 1e99999999 counts as 1e1000000, which the length test below still refuses.
        int64_t written = 0;
        for (; at < lexeme.size() && lexeme[at] >= '0' && lexeme[at] <= '9'; ++at)
            written = std::min<int64_t>(written * 10 + (lexeme[at] - '0'), 1'000'000);
        exponent += down ? -written : written;
    }
    if (at != lexeme.size()) return std::nullopt;
    // Leading zeros would count against the 20-digit limit below. When all digits are zeros the
    // search finds nothing, and the min turns that into erasing the whole string.
    const size_t first = std::min(digits.find_first_not_of('0'), digits.size());
    digits.erase(0, first);
    // Each trailing zero cancels one decimal place: "3.0" goes from 30 with exponent -1 to 3 with
    // exponent 0. "2.5" has no zero to give up, keeps its negative exponent and is refused below
    // as a fraction.
    while (exponent < 0 && !digits.empty() && digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    if (digits.empty()) {
        if (negative) return std::nullopt;
        return Json(uint64_t{0});
    }
    // The largest uint64_t has 20 digits, so anything longer cannot fit. This also bounds the
    // zeros appended next, which for 1e1000000 would be a million.
    if (exponent < 0 || static_cast<int64_t>(digits.size()) + exponent > 20) return std::nullopt;
    digits.append(static_cast<size_t>(exponent), '0');
    uint64_t magnitude = 0;
    // Twenty digits can still be too many: 2e19 passes the length test and fails here with an
    // out-of-range error.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    // Non-negative numbers become the unsigned kind and negative ones the signed kind, as nlohmann
    // does for plain integers; number_float picks its call by that.
    if (!negative) return Json(magnitude);
    // The negative range reaches one further than the positive. A magnitude of exactly 2^63 does
    // not fit in int64_t, so it cannot be converted and negated; the smallest value is named
    // directly instead.
    if (magnitude > uint64_t{1} << 63) return std::nullopt;
    return Json(magnitude == uint64_t{1} << 63 ? std::numeric_limits<int64_t>::min()
                                               : -static_cast<int64_t>(magnitude));
}

// nlohmann's own reading, except that a number the text writes as a whole
// number with a fraction or an exponent is kept as that integer, and any
// other number that is no integer stays the double it is: asInt refuses a
// double, so no integer is read through one ("0.99999999999999999" is no 1,
// "-9223372036854775809" no smallest integer).
class ExactIntegerReader : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    using json_sax_dom_parser::json_sax_dom_parser;

    // Called for numbers with a fraction or exponent, and for plain integers too large for 64
    // bits. It hides the base's method rather than overriding a virtual one, so sax_parse must be
    // given a pointer of this derived type, or the base version would run.
    bool number_float(double value, const std::string& lexeme) {
        if (std::optional<Json> whole = exactInteger(lexeme)) {
            if (whole->is_number_unsigned()) return number_unsigned(whole->get<uint64_t>());
            return number_integer(whole->get<int64_t>());
        }
        return json_sax_dom_parser::number_float(value, lexeme);
    }
};

} // namespace

Json parseJson(std::string_view text) {
    try {
        Json parsed;
        // The reader builds the value in `parsed` through a reference, so `parsed` must outlive
        // it. With exceptions allowed, a syntax error throws, which is why the result of sax_parse
        // can go unused.
        ExactIntegerReader reader(parsed, /*allow_exceptions=*/true);
        Json::sax_parse(text, &reader);
        return parsed;
    } catch (const Json::exception& error) {
        throw JsonDecodingError(JsonDecodingError::Kind::dataCorrupted, "",
                                std::string("The data is not valid JSON: ") + error.what());
    }
}

// Reports malformed text through the return value instead of an exception; a value built up to the
// error is dropped. Text after the first value, as in "1 2", counts as an error too.
std::optional<Json> tryParseJson(std::string_view text) {
    Json parsed;
    ExactIntegerReader reader(parsed, /*allow_exceptions=*/false);
    if (!Json::sax_parse(text, &reader, nlohmann::detail::input_format_t::json, /*strict=*/true,
                         /*ignore_comments=*/false) ||
        reader.is_errored())
        return std::nullopt;
    return parsed;
}

namespace json {

// Unlike requireArray, this reports null as a type mismatch, not as a missing value. It returns
// its own argument, so the reference lives only as long as the value passed in.
const Json& requireObject(const Json& value, std::string_view what) {
    if (!value.is_object()) throw typeMismatch("an object", value, what);
    return value;
}

const Json& requireArray(const Json& value, std::string_view what) {
    if (value.is_null()) throw valueNotFound("an array", what);
    if (!value.is_array()) throw typeMismatch("an array", value, what);
    return value;
}

// Null is tested first, here and in the helpers below, because the type test would otherwise
// report it as a mismatch.
std::string asString(const Json& value, std::string_view key) {
    if (value.is_null()) throw valueNotFound("a string", key);
    if (!value.is_string()) throw typeMismatch("a string", value, key);
    return value.get<std::string>();
}

int64_t asInt(const Json& value, std::string_view key) {
    const auto doesNotFit = [&]() {
        std::string message = "Parsed JSON number does not fit in an integer";
        if (!key.empty()) message += " for key '" + std::string(key) + "'";
        return JsonDecodingError(JsonDecodingError::Kind::dataCorrupted, std::string(key), message + ".");
    };
    switch (value.type()) {
        case Json::value_t::number_integer: return value.get<int64_t>();
        case Json::value_t::number_unsigned: {
            const uint64_t number = value.get<uint64_t>();
            // 9223372036854775807 passes; one more is refused instead of wrapping to a negative
            // number.
            if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) throw doesNotFit();
            return static_cast<int64_t>(number);
        }
        // A number the text writes as a whole number ("3.0", "1e2") was read
        // as an integer; a double is a fraction, or one past the range,
        // whose rounding would give another integer, or negative zero
        // ("-0.0", as other programs write it), which is exactly 0.
        case Json::value_t::number_float:
            if (value.get<double>() == 0) return 0;
            throw doesNotFit();
        case Json::value_t::null: throw valueNotFound("an integer", key);
        default: throw typeMismatch("an integer", value, key);
    }
}

// Takes every number kind, since "3.0" is held as an integer after parsing. Integers beyond 2^53
// may be rounded to the nearest double.
double asDouble(const Json& value, std::string_view key) {
    if (value.is_null()) throw valueNotFound("a number", key);
    if (!value.is_number()) throw typeMismatch("a number", value, key);
    return value.get<double>();
}

bool asBool(const Json& value, std::string_view key) {
    if (value.is_null()) throw valueNotFound("a boolean", key);
    if (!value.is_boolean()) throw typeMismatch("a boolean", value, key);
    return value.get<bool>();
}

// A missing key and a null value both give nullptr, which is what lets the optional readers treat
// them alike. The pointer leads into `object` and is good only while that member stays in place.
// Throws when `object` is no object.
const Json* member(const Json& object, std::string_view key) {
    requireObject(object);
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

// Here missing and null are told apart by error kind, unlike in member. The reference points into
// `object`, so a temporary must not be passed if the result is kept.
const Json& requiredMember(const Json& object, std::string_view key) {
    requireObject(object);
    const auto found = object.find(key);
    if (found == object.end())
        throw JsonDecodingError(JsonDecodingError::Kind::keyNotFound, std::string(key),
                                "No value for key '" + std::string(key) + "'.");
    if (found->is_null())
        throw JsonDecodingError(JsonDecodingError::Kind::valueNotFound, std::string(key),
                                "Value for key '" + std::string(key) + "' is null.");
    return *found;
}

// Null is already refused by the lookup, so what is left for asString to catch is a wrong type.
std::string requiredString(const Json& object, std::string_view key) {
    return asString(requiredMember(object, key), key);
}

int64_t requiredInt(const Json& object, std::string_view key) { return asInt(requiredMember(object, key), key); }

double requiredDouble(const Json& object, std::string_view key) { return asDouble(requiredMember(object, key), key); }

bool requiredBool(const Json& object, std::string_view key) { return asBool(requiredMember(object, key), key); }

// Items are reported under the array's key, without their index: a 1 in the array under tags
// raises "Expected a string for key 'tags', found number."
std::vector<std::string> requiredStringArray(const Json& object, std::string_view key) {
    return decodeArray<std::string>(
        requiredMember(object, key), [&](const Json& item) { return asString(item, key); }, key);
}

// Optional covers only a missing or null member. A value of the wrong type still throws, in this
// and the readers below, so damaged data is not mistaken for absent data.
std::optional<std::string> optionalString(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr) return std::nullopt;
    return asString(*value, key);
}

// A number that is present but no integer, such as 2.5, throws from asInt rather than giving an
// empty result.
std::optional<int64_t> optionalInt(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr) return std::nullopt;
    return asInt(*value, key);
}

std::optional<double> optionalDouble(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr) return std::nullopt;
    return asDouble(*value, key);
}

std::optional<bool> optionalBool(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr) return std::nullopt;
    return asBool(*value, key);
}

// Only the array itself may be null or missing; a null item inside it makes asString throw.
std::optional<std::vector<std::string>> optionalStringArray(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr) return std::nullopt;
    return decodeArray<std::string>(
        *value, [&](const Json& item) { return asString(item, key); }, key);
}

} // namespace json
} // namespace ostrel::platform
