// The JSON writer's exact output (numbers, escapes, key order, layout) and the
// strictness of the typed decoding helpers.
#include "OstrelPlatform/Json.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace ostrel::platform;

namespace {

// Both options are set here, so the layout checks state their slash handling instead of leaning on
// its default.
JsonWriteOptions pretty(bool escapeSlashes = false) {
    JsonWriteOptions options;
    options.pretty = true;
    options.escapeSlashes = escapeSlashes;
    return options;
}

} // namespace

TEST(JsonWriter, DoublesInShortestRoundTripForm) {
    struct Case {
        double value;
        const char* expected;
    };
    // The rows pin where the form switches: 0.0001 and 0.00012 stay plain while 1e-5 takes an
    // exponent, and 9007199254740992 stays plain while 1e16 does not. Exponents have at least two
    // digits, as in 1e-05, and a plus sign when positive. A whole double has no ".0", so 3600.0 is
    // written as 3600.
    const Case cases[] = {
        {3600.0, "3600"},
        {912.4, "912.4"},
        {0.1, "0.1"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {1e-5, "1e-05"},
        {1.25e-7, "1.25e-07"},
        {1e15, "1000000000000000"},
        {9007199254740992.0, "9007199254740992"},
        {-9007199254740992.0, "-9007199254740992"},
        {1e16, "1e+16"},
        {18014398509481984.0, "1.8014398509481984e+16"},
        {1.5e300, "1.5e+300"},
        {-1.5e-300, "-1.5e-300"},
        {-0.0, "-0"},
        {0.0, "0"},
        {-2.5, "-2.5"},
        {123456.789, "123456.789"},
        {0.30000000000000004, "0.30000000000000004"},
        {1.0 / 3.0, "0.3333333333333333"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
    };
    for (const Case& c : cases) {
        // The bare formatter and the full writer must give the same text. The sign of -0.0 is held
        // by these two text checks, because 0.0 and -0.0 compare equal as numbers.
        EXPECT_EQ(formatJsonDouble(c.value), c.expected) << c.expected;
        EXPECT_EQ(writeJson(Json(c.value)), c.expected) << c.expected;
        // The written form reads back as the same number.
        EXPECT_EQ(parseJson(c.expected).get<double>(), c.value) << c.expected;
    }
}

TEST(JsonWriter, IntegersBooleansAndNull) {
    EXPECT_EQ(writeJson(Json(int64_t{-42})), "-42");
    // The limits of both integer types come out digit for digit. Going through a double would
    // round the unsigned one to 1.8446744073709552e+19.
    EXPECT_EQ(writeJson(Json(std::numeric_limits<int64_t>::min())), "-9223372036854775808");
    EXPECT_EQ(writeJson(Json(std::numeric_limits<uint64_t>::max())), "18446744073709551615");
    EXPECT_EQ(writeJson(Json(true)), "true");
    EXPECT_EQ(writeJson(Json(false)), "false");
    EXPECT_EQ(writeJson(Json(nullptr)), "null");
    EXPECT_EQ(writeJson(Json::array({1, 2.5, "x", nullptr})), "[1,2.5,\"x\",null]");
}

TEST(JsonWriter, NonFiniteDoublesAreEncodingErrors) {
    for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
        // The bad number sits in an array inside an object, so the error has to come out of nested
        // values too. JSON has no spelling for infinity or NaN.
        EXPECT_THROW(writeJson(Json{{"a", {1, bad}}}), JsonEncodingError);
        EXPECT_THROW(formatJsonDouble(bad), JsonEncodingError);
    }
}

TEST(JsonWriter, StringEscapes) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
        {std::string("\x00\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
        {"\x7f", "\"\x7f\""},
        {"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80\""},
        {"a/b", "\"a/b\""},
    };
    for (const Case& c : cases) EXPECT_EQ(writeJson(Json(c.text)), c.expected) << c.expected;
}

TEST(JsonWriter, SlashesEscapedOnlyWhenAsked) {
    const Json value = {{"path/key", "/Users/a/Notes"}};
    EXPECT_EQ(writeJson(value), "{\"path/key\":\"/Users/a/Notes\"}");
    JsonWriteOptions escaping;
    escaping.escapeSlashes = true;
    // Keys are escaped like values. A JSON parser reads "\/" as "/", so both spellings stand for
    // the same data.
    EXPECT_EQ(writeJson(value, escaping), "{\"path\\/key\":\"\\/Users\\/a\\/Notes\"}");
}

TEST(JsonWriter, InvalidUTF8IsAnEncodingError) {
    // Each text breaks UTF-8 in its own way: a byte the encoding never uses, a sequence cut short,
    // two overlong forms, a surrogate, a code point above U+10FFFF and a five-byte form.
    const char* bad[] = {
        "\xff", "a\xc3", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xf8\x88\x80\x80\x80"};
    for (const char* text : bad) {
        EXPECT_THROW(writeJson(Json(std::string(text))), JsonEncodingError) << text;
        // Object keys are checked as strictly as string values.
        EXPECT_THROW(writeJson(Json{{std::string(text), 1}}), JsonEncodingError) << text;
    }
}

TEST(JsonWriter, KeysInByteOrder) {
    // Upper case before lower case, ASCII before any non-ASCII key, and
    // non-ASCII keys by code point (U+00E9 < U+00F6 < U+4E2D < U+1F600).
    Json value = Json::object();
    // The keys go in far from sorted, so the expected order cannot come from insertion. "_" lands
    // between "Z" and "a" because its ASCII code lies between theirs.
    for (const char* key : {"\xf0\x9f\x98\x80", "\xe4\xb8\xad", "\xc3\xb6", "\xc3\xa9", "z", "a", "Z", "B", "_"})
        value[key] = 0;
    EXPECT_EQ(writeJson(value),
              "{\"B\":0,\"Z\":0,\"_\":0,\"a\":0,\"z\":0,\"\xc3\xa9\":0,\"\xc3\xb6\":0,"
              "\"\xe4\xb8\xad\":0,\"\xf0\x9f\x98\x80\":0}");
}

TEST(JsonWriter, PrettyLayout) {
    const Json value = {
        {"name", "a/b"},
        {"list", {1, Json::array(), Json::object(), {{"k", true}}}},
        {"nested", {{"inner", Json::array({"x"})}, {"empty", Json::object()}}},
    };
    // Nested levels indent by two spaces, the colon has a space on both sides, empty containers
    // stay on one line and no newline ends the text. "list" comes before "name" although it was
    // added after it.
    const std::string expected =
        "{\n"
        "  \"list\" : [\n"
        "    1,\n"
        "    [],\n"
        "    {},\n"
        "    {\n"
        "      \"k\" : true\n"
        "    }\n"
        "  ],\n"
        "  \"name\" : \"a\\/b\",\n"
        "  \"nested\" : {\n"
        "    \"empty\" : {},\n"
        "    \"inner\" : [\n"
        "      \"x\"\n"
        "    ]\n"
        "  }\n"
        "}";
    EXPECT_EQ(writeJson(value, pretty(true)), expected);
    EXPECT_EQ(writeJson(Json::array(), pretty()), "[]");
    EXPECT_EQ(writeJson(Json::object(), pretty()), "{}");
    EXPECT_EQ(writeJson(Json("x"), pretty()), "\"x\"");
}

// The text for depth 2 is "[[]]". The limit lies somewhere above 900 levels and no higher than
// 2000. The expected error is the writer's, so the parser has to accept the deep text first.
TEST(JsonWriter, DeepNestingIsRefusedNotACrash) {
    const auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_EQ(writeJson(parseJson(nested(900))), nested(900));
    EXPECT_THROW(writeJson(parseJson(nested(2000))), JsonEncodingError);
}

TEST(JsonWriter, CompactRoundTripsThroughTheParser) {
    const Json value = parseJson(R"({"b":[1,2.5,{"c":null}],"a":"\u00e9\/\u0001","d":-0.0,"e":1e-7})");
    EXPECT_EQ(writeJson(value), "{\"a\":\"\xc3\xa9/\\u0001\",\"b\":[1,2.5,{\"c\":null}],\"d\":-0,\"e\":1e-07}");
    EXPECT_EQ(parseJson(writeJson(value)), value);
}

TEST(JsonParse, MalformedTextIsDataCorrupted) {
    // Besides broken syntax, the list has a complete value followed by more text, invalid UTF-8
    // inside a string, and single quotes.
    for (const char* text : {"", "{", "{\"a\":}", "[1,]", "nul", "{\"a\":1} x", "\"\xff\"", "{'a':1}"}) {
        EXPECT_FALSE(tryParseJson(text).has_value()) << text;
        try {
            parseJson(text);
            // Without this, a text that parsed would pass through the try block unnoticed.
            ADD_FAILURE() << "parsed: " << text;
        } catch (const JsonDecodingError& error) {
            EXPECT_EQ(error.kind, JsonDecodingError::Kind::dataCorrupted) << text;
        }
    }
    // Spaces around the value are allowed, unlike the trailing "x" above.
    EXPECT_EQ(tryParseJson(" [1] ").value(), Json::array({1}));
}

namespace {

// The value returned when nothing was thrown is itself a real kind and may match what the caller
// expects. The recorded failure is what makes the test fail then.
JsonDecodingError::Kind kindOf(const std::function<void()>& decode) {
    try {
        decode();
    } catch (const JsonDecodingError& error) {
        return error.kind;
    }
    ADD_FAILURE() << "no error";
    return JsonDecodingError::Kind::dataCorrupted;
}

} // namespace

TEST(JsonDecode, KindsAreStrict) {
    const Json object = parseJson(R"({"int": 7, "big": 18446744073709551615, "whole": 3.0, "half": 1.5,
        "text": "1", "yes": true, "one": 1, "neg": -4, "nothing": null, "exp": 1e2})");
    using Kind = JsonDecodingError::Kind;

    EXPECT_EQ(json::requiredInt(object, "int"), 7);
    EXPECT_EQ(json::requiredInt(object, "neg"), -4);
    // The value decides, not the spelling: 3.0 and 1e2 are whole numbers and read as 3 and 100.
    EXPECT_EQ(json::requiredInt(object, "whole"), 3);
    EXPECT_EQ(json::requiredInt(object, "exp"), 100);
    // A number that is not whole or does not fit, such as 18446744073709551615, is corrupted data.
    // A string or a boolean is a type mismatch, even when the string is "1".
    EXPECT_EQ(kindOf([&] { json::requiredInt(object, "half"); }), Kind::dataCorrupted);
    EXPECT_EQ(kindOf([&] { json::requiredInt(object, "big"); }), Kind::dataCorrupted);
    EXPECT_EQ(kindOf([&] { json::requiredInt(object, "text"); }), Kind::typeMismatch);
    EXPECT_EQ(kindOf([&] { json::requiredInt(object, "yes"); }), Kind::typeMismatch);

    EXPECT_TRUE(json::requiredBool(object, "yes"));
    // Numbers and booleans do not stand in for each other in either direction: 1 is no boolean
    // here, and true is no integer or double.
    EXPECT_EQ(kindOf([&] { json::requiredBool(object, "one"); }), Kind::typeMismatch);
    EXPECT_EQ(kindOf([&] { json::requiredBool(object, "text"); }), Kind::typeMismatch);

    EXPECT_EQ(json::requiredDouble(object, "int"), 7.0);
    EXPECT_EQ(json::requiredDouble(object, "half"), 1.5);
    EXPECT_EQ(kindOf([&] { json::requiredDouble(object, "yes"); }), Kind::typeMismatch);
    EXPECT_EQ(kindOf([&] { json::requiredDouble(object, "text"); }), Kind::typeMismatch);

    EXPECT_EQ(json::requiredString(object, "text"), "1");
    EXPECT_EQ(kindOf([&] { json::requiredString(object, "one"); }), Kind::typeMismatch);
}

// Integers are read exactly: a whole number however written, and nothing
// that only rounds to one; doubles read as before.
TEST(JsonDecode, IntegersAreReadExactly) {
    // Several rows only work if the written digits are used, not the nearest double.
    // 0.99999999999999999 rounds to 1.0 as a double but is no integer, and 9.223372036854775807e18
    // is exactly the largest int64_t although its nearest double is one higher. In -40E-1 the
    // exponent moves the point to give -4.
    const struct {
        const char* text;
        // Empty where requiredInt must refuse the number.
        std::optional<int64_t> integer;
        double number;
    } cases[] = {
        {"7", 7, 7.0},
        {"3.0", 3, 3.0},
        {"1e2", 100, 100.0},
        {"-40E-1", -4, -4.0},
        {"0.000", 0, 0.0},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min(), -9223372036854775808.0},
        {"-9223372036854775808.0", std::numeric_limits<int64_t>::min(), -9223372036854775808.0},
        {"9223372036854775807", std::numeric_limits<int64_t>::max(), 9223372036854775807.0},
        {"9.223372036854775807e18", std::numeric_limits<int64_t>::max(), 9223372036854775807.0},
        {"-9223372036854775809", std::nullopt, -9223372036854775808.0},
        {"9223372036854775808", std::nullopt, 9223372036854775808.0},
        {"0.99999999999999999", std::nullopt, 1.0},
        {"1.0000000000000001", std::nullopt, 1.0},
        {"1.5", std::nullopt, 1.5},
        {"-0.0", 0, -0.0},
        {"-0e5", 0, -0.0},
    };
    for (const auto& c : cases) {
        // The text is spliced in as it stands, so the parser meets the exact spelling.
        const Json object = parseJson(std::string(R"({"n": )") + c.text + "}");
        // Turns a refusal into an empty optional that can be compared with the table, and checks
        // on the way that its kind is dataCorrupted.
        const auto read = [&]() -> std::optional<int64_t> {
            try {
                return json::requiredInt(object, "n");
            } catch (const JsonDecodingError& error) {
                EXPECT_EQ(error.kind, JsonDecodingError::Kind::dataCorrupted) << c.text;
                return std::nullopt;
            }
        };
        EXPECT_EQ(read(), c.integer) << c.text;
        EXPECT_EQ(json::requiredDouble(object, "n"), c.number) << c.text;
        // The same spelling parsed inside an array by tryParseJson must equal the value parseJson
        // read in the object. If the parse fails, a null value takes its place and the comparison
        // fails without touching an empty optional.
        EXPECT_EQ(tryParseJson(std::string("[") + c.text + "]").value_or(Json()), Json::array({object["n"]})) << c.text;
    }
    // Number spellings do not loosen the syntax: an unfinished array and a second value are still
    // refused.
    EXPECT_EQ(tryParseJson("[1.0,"), std::nullopt);
    EXPECT_EQ(tryParseJson("1 2"), std::nullopt);
}

TEST(JsonDecode, MissingAndNullKeys) {
    const Json object = parseJson(R"({"nothing": null, "name": "x", "tags": ["a", "b"], "bad": ["a", 1]})");
    using Kind = JsonDecodingError::Kind;

    // A required read tells an absent key from a null one by the error's kind, while the optional
    // reads below give an empty result for both.
    EXPECT_EQ(kindOf([&] { json::requiredString(object, "absent"); }), Kind::keyNotFound);
    EXPECT_EQ(kindOf([&] { json::requiredString(object, "nothing"); }), Kind::valueNotFound);
    EXPECT_EQ(json::optionalString(object, "absent"), std::nullopt);
    EXPECT_EQ(json::optionalString(object, "nothing"), std::nullopt);
    EXPECT_EQ(json::optionalInt(object, "nothing"), std::nullopt);
    EXPECT_EQ(json::optionalString(object, "name"), "x");
    // Optional excuses only a missing or null value. One of the wrong type still throws.
    EXPECT_EQ(kindOf([&] { json::optionalInt(object, "name"); }), Kind::typeMismatch);
    // A key that is present but null gives no pointer, so a pointer from member leads to a value
    // that is not null.
    EXPECT_EQ(json::member(object, "nothing"), nullptr);
    EXPECT_NE(json::member(object, "name"), nullptr);

    EXPECT_EQ(json::requiredStringArray(object, "tags"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(json::optionalStringArray(object, "absent"), std::nullopt);
    // One wrong element, the 1 after "a", fails the whole array. It is neither skipped nor
    // converted.
    EXPECT_EQ(kindOf([&] { json::requiredStringArray(object, "bad"); }), Kind::typeMismatch);
    EXPECT_EQ(kindOf([&] { json::requiredStringArray(object, "name"); }), Kind::typeMismatch);
    EXPECT_EQ(kindOf([&] { json::requireObject(Json::array()); }), Kind::typeMismatch);
}

TEST(JsonDecode, ErrorsNameTheKey) {
    const Json object = parseJson(R"({"count": "3"})");
    try {
        // The key is present but holds the string "3", so this is a type fault. The second half
        // asks for a key that does not exist, and both errors must name theirs.
        json::requiredInt(object, "count");
        // FAIL leaves the test at once, so the second half does not run if this read throws
        // nothing.
        FAIL();
    } catch (const JsonDecodingError& error) {
        EXPECT_EQ(error.key, "count");
        // Only the key is searched for, which leaves the rest of the wording free to change.
        EXPECT_NE(std::string(error.what()).find("count"), std::string::npos) << error.what();
    }
    try {
        json::requiredBool(object, "enabled");
        FAIL();
    } catch (const JsonDecodingError& error) {
        EXPECT_EQ(error.key, "enabled");
        EXPECT_NE(std::string(error.what()).find("enabled"), std::string::npos) << error.what();
    }
}
