// The record kit: where a fault is reported (its coding path) and how each
// record's refusal of an unknown word is worded.
#include "OstrelPlatform/JsonRecords.h"

#include <functional>

#include <gtest/gtest.h>

using namespace ostrel::platform;
namespace records = ostrel::platform::records;

namespace {

enum class Role { decided, asked };

// The order of the rows counts: casesOf returns the cases in it, as the last check of this suite
// expects.
constexpr records::WordTable<Role, 2> kRoles{{{Role::decided, "decided"}, {Role::asked, "asked"}}};

// Fails with the bare key "role", so whatever stands before that in a reported path was added by
// the helper that called it.
Role roleOf(const Json& claim) { return records::requiredWord(kRoles, claim, "role"); }

// Returns a copy of the caught error, so several checks can look at one fault. A read that throws
// nothing marks the test as failed and gets a placeholder with empty texts, which lets the later
// checks run.
template <class F>
JsonDecodingError failureOf(F&& read) {
    try {
        read();
    } catch (const JsonDecodingError& error) {
        return error;
    }
    ADD_FAILURE() << "no decoding error";
    return JsonDecodingError(JsonDecodingError::Kind::dataCorrupted, "", "");
}

} // namespace

TEST(JsonRecords, FaultsCarryTheirCodingPath) {
    const Json record = parseJson(R"({"claims": [{"role": "decided"}, {"role": "guessed"}]})");

    const auto listed = failureOf([&] { records::requiredValue<int>(record, "body", [](const Json&) { return 0; }); });
    EXPECT_EQ(listed.kind, JsonDecodingError::Kind::keyNotFound);
    EXPECT_EQ(listed.key, "body");

    // The first claim reads as decided. The second has an unknown word, so roleOf fails at "role"
    // and requiredList puts "claims[1]." in front, counting from zero.
    const auto below = failureOf([&] { records::requiredList<Role>(record, "claims", roleOf); });
    EXPECT_EQ(below.kind, JsonDecodingError::Kind::dataCorrupted);
    EXPECT_EQ(below.key, "claims[1].role");
    EXPECT_STREQ(below.what(), "Cannot initialize from invalid value 'guessed'.");

    // A plain array leaves each element's fault under the element's own key.
    const auto plain = failureOf([&] { records::requiredArray<Role>(record, "claims", roleOf); });
    EXPECT_EQ(plain.key, "role");

    // A null counts as no value, not as an unknown word.
    EXPECT_EQ(records::optionalWord(kRoles, parseJson(R"({"role": null})"), "role"), std::nullopt);
    EXPECT_EQ(records::optionalWord(kRoles, parseJson(R"({"role": "asked"})"), "role"), Role::asked);
}

TEST(JsonRecords, EachRecordWordsItsOwnRefusal) {
    const Json word = "guessed";
    // The rows read the same refused word and differ only in the arguments, so a change in key or
    // message comes from those.
    struct Case {
        std::function<Role()> read;
        const char* key;
        const char* message;
    };
    const Case cases[] = {
        {[&] { return records::wordFromJson(kRoles, word); }, "", "Cannot initialize from invalid value 'guessed'."},
        {[&] { return records::wordFromJson(kRoles, word, "role"); }, "role",
         "Cannot initialize from invalid value 'guessed' for key 'role'."},
        {[&] { return records::wordFromJson(kRoles, word, "", records::unknownQuoted("claim role")); }, "",
         "unknown claim role \"guessed\""},
        {[&] {
             // A callable words the whole message. The key beside it then shows up only in the
             // error's key, not as "for key 'role'" in the text.
             return records::wordFromJson(kRoles, word, "role",
                                          [](const std::string& raw) { return "unknown role '" + raw + "'"; });
         },
         "role", "unknown role 'guessed'"},
    };
    for (const Case& c : cases) {
        const auto error = failureOf(c.read);
        EXPECT_EQ(error.kind, JsonDecodingError::Kind::dataCorrupted);
        EXPECT_EQ(error.key, c.key);
        EXPECT_EQ(std::string(error.what()), c.message);
    }
    EXPECT_EQ(records::wordFromJson(kRoles, Json("asked")), Role::asked);
    EXPECT_EQ(records::wordOf(kRoles, Role::decided), "decided");
    EXPECT_EQ(records::casesOf(kRoles), (std::vector<Role>{Role::decided, Role::asked}));
}
