// Tests of the people table: adding, merging, lookups and the JSON form.
#include "OstrelMemoryKit/Foundations/PersonAliases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostrel {
namespace {

using Keys = std::vector<std::string>;

TEST(PersonAliasesTest, AddByNameAndAddress) {
    PersonAliases table;
    table.add(std::string("Mirel Valdt"), std::string(" Mirel@Example.COM "), std::nullopt);
    ASSERT_EQ(table.identities().size(), 1u);
    EXPECT_EQ(table.identities()[0], PersonIdentity("email:mirel@example.com", {"name:mirel valdt"}, "Mirel Valdt"));
    EXPECT_EQ(table.canonical("NAME:Mirel Valdt"), "email:mirel@example.com");
    EXPECT_EQ(table.display("EMAIL:MIREL@example.com"), "Mirel Valdt");

    // Nothing usable: nothing added, whatever the display.
    table.add(std::nullopt, std::nullopt, std::string("Ghost"));
    table.add(std::string("   "), std::nullopt, std::nullopt);
    EXPECT_EQ(table.identities().size(), 1u);

    // An empty display passed in is kept; without one the name is used.
    PersonAliases named;
    named.add(std::string("Ana"), std::nullopt, std::string(""));
    EXPECT_EQ(named.identities()[0], PersonIdentity("name:ana", {}, ""));
}

TEST(PersonAliasesTest, NameFirstThenAddressMerges) {
    PersonAliases table;
    table.add(std::string("Bo"), std::nullopt, std::nullopt);
    table.add(std::string("Mirel"), std::nullopt, std::nullopt);
    table.add(std::string("Mirel"), std::string("mirel@x.io"), std::nullopt);
    ASSERT_EQ(table.identities().size(), 2u);
    EXPECT_EQ(table.identities()[0].canonical, "name:bo");
    EXPECT_EQ(table.identities()[1], PersonIdentity("email:mirel@x.io", {"name:mirel"}, "Mirel"));
    EXPECT_EQ(table.aliases("name:MIREL"), (Keys{"email:mirel@x.io", "name:mirel"}));
}

TEST(PersonAliasesTest, ABridgeMergesEveryoneItMeets) {
    PersonAliases table;
    table.add(PersonIdentity("name:a", {}, "A"));
    table.add(PersonIdentity("name:other", {}, "Other"));
    table.add(PersonIdentity("name:b", {"name:b2"}, "B"));
    table.add(PersonIdentity("name:c", {"name:a", "name:b2"}, "C"));
    ASSERT_EQ(table.identities().size(), 2u);
    EXPECT_EQ(table.identities()[0].canonical, "name:other");
    EXPECT_EQ(table.identities()[1], PersonIdentity("name:c", {"name:a", "name:b", "name:b2"}, "C"));
    for (const char* key : {"name:a", "name:b", "name:b2", "name:c"}) EXPECT_EQ(table.canonical(key), "name:c") << key;

    // Without a display of its own, the highest merged position's display wins.
    PersonAliases second;
    second.add(PersonIdentity("name:a", {}, "A"));
    second.add(PersonIdentity("name:b", {}, "B"));
    second.add(PersonIdentity("name:c", {"name:a", "name:b"}, ""));
    EXPECT_EQ(second.identities().back().display, "B");
}

TEST(PersonAliasesTest, Merge) {
    struct Case {
        const char* name;
        PersonIdentity older;
        PersonIdentity newer;
        PersonIdentity expected;
    };
    const Case cases[] = {
        {"two name keys keep the newer canonical",
         {"name:a", {"name:x"}, "A"},
         {"name:b", {"name:x"}, ""},
         {"name:b", {"name:a", "name:x"}, "A"}},
        {"older address key wins over a newer name",
         {"email:a@x", {}, ""},
         {"name:a", {}, "Ann"},
         {"email:a@x", {"name:a"}, "Ann"}},
        {"newer address key wins",
         {"email:old@x", {}, ""},
         {"email:new@x", {"email:old@x"}, ""},
         {"email:new@x", {"email:old@x"}, ""}},
        {"an address alias becomes canonical",
         {"name:a", {"email:z@x"}, ""},
         {"name:b", {"name:a"}, ""},
         {"email:z@x", {"name:a", "name:b"}, ""}},
        {"first pooled address wins",
         {"name:a", {"email:z@x"}, ""},
         {"name:b", {"email:a@x", "name:a"}, ""},
         {"email:z@x", {"email:a@x", "name:a", "name:b"}, ""}},
        {"mixed-case aliases come out lower-cased and sorted",
         {"name:a", {"NAME:Zed", "name:B"}, ""},
         {"name:c", {"name:a"}, ""},
         {"name:c", {"name:a", "name:b", "name:zed"}, ""}},
        // The canonical key keeps its case and has no lower-cased twin among its aliases.
        {"canonical with capitals",
         {"name:mirel", {}, ""},
         {"NAME:Mirel", {"name:m2"}, ""},
         {"NAME:Mirel", {"name:m2"}, ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(PersonAliases::merge(c.older, c.newer), c.expected) << c.name;
}

TEST(PersonAliasesTest, Lookups) {
    PersonAliases table;
    table.add(PersonIdentity("name:mirel", {}, ""));
    table.add(PersonIdentity("NAME:Mirel", {"name:m2"}, ""));
    ASSERT_EQ(table.identities().size(), 1u);
    EXPECT_EQ(table.aliases("name:mirel"), (Keys{"NAME:Mirel", "name:m2"}));

    // An identity that meets nobody is kept exactly as given.
    table.add(PersonIdentity("name:valdt", {"NAME:V", "name:V"}, "Valdt"));
    EXPECT_EQ(table.identities().back(), PersonIdentity("name:valdt", {"NAME:V", "name:V"}, "Valdt"));

    EXPECT_EQ(table.aliases("name:Nobody"), (Keys{"name:Nobody"}));
    EXPECT_EQ(table.canonical("name:Nobody"), "name:Nobody");
    EXPECT_EQ(table.display("name:Nobody"), std::nullopt);
    // Case is ignored, blanks are not.
    EXPECT_EQ(table.canonical("name:mirel  valdt"), "name:mirel  valdt");
    EXPECT_EQ(table.display("NAME:V"), "Valdt");
    // Canonically equivalent spellings are one key.
    table.add(PersonIdentity("name:\u00E9lodie", {}, "Élodie"));
    EXPECT_EQ(table.display("name:e\u0301lodie"), "Élodie");

    EXPECT_TRUE(PersonAliases::empty().isEmpty());
    EXPECT_EQ(PersonAliases::empty().canonical("name:x"), "name:x");
    EXPECT_EQ(PersonAliases::canonicalKey(std::string("Ann"), std::string("A@B")), "email:a@b");
}

TEST(PersonAliasesTest, Json) {
    const PersonAliases decoded = PersonAliases::decode(R"({"identities":[
        {"canonical":"name:a","aliases":["name:x"],"display":"A"},
        {"canonical":"email:b@y","aliases":["name:x"],"display":""}],"other":1})");
    ASSERT_EQ(decoded.identities().size(), 1u);
    EXPECT_EQ(decoded.identities()[0], PersonIdentity("email:b@y", {"name:a", "name:x"}, "A"));
    EXPECT_EQ(decoded.byKey().size(), 3u);

    EXPECT_EQ(decoded.encode(),
              R"({"identities":[{"aliases":["name:a","name:x"],"canonical":"email:b@y","display":"A"}]})");
    EXPECT_EQ(PersonAliases::decode(decoded.encode()), decoded);
    EXPECT_EQ(PersonAliases().encode(), R"({"identities":[]})");

    using Kind = platform::JsonDecodingError::Kind;
    struct Case {
        const char* name;
        const char* json;
        Kind kind;
    };
    const Case cases[] = {
        {"no display", R"({"identities":[{"canonical":"name:a","aliases":[]}]})", Kind::keyNotFound},
        {"no identities", R"({})", Kind::keyNotFound},
        {"null canonical", R"({"identities":[{"canonical":null,"aliases":[],"display":""}]})", Kind::valueNotFound},
        {"aliases not strings", R"({"identities":[{"canonical":"name:a","aliases":[1],"display":""}]})",
         Kind::typeMismatch},
        {"identities not a list", R"({"identities":{}})", Kind::typeMismatch},
        {"not an object", R"([])", Kind::typeMismatch},
        {"not JSON", R"({"identities":)", Kind::dataCorrupted},
    };
    for (const Case& c : cases) {
        try {
            PersonAliases::decode(c.json);
            ADD_FAILURE() << c.name << ": decoded";
        } catch (const platform::JsonDecodingError& error) {
            EXPECT_EQ(error.kind, c.kind) << c.name << ": " << error.what();
        }
    }
}

// The index kept up at each add against the one rebuilt from every identity
// after it, over random tables whose keys meet in case, in composed and
// decomposed forms, by address and by name, so that adds merge one, several
// or no identities. Rebuilt here as the table once did it.
TEST(PersonAliasesTest, IndexKeptUpMatchesOneRebuiltAtEveryAdd) {
    struct Rebuilt {
        std::vector<PersonIdentity> identities;
        std::unordered_map<std::string, size_t> byKey;
        static std::string indexKey(const std::string& key) {
            return PersonAliases(std::vector<PersonIdentity>{PersonIdentity(key, {}, "")}).byKey().begin()->first;
        }
        void add(const PersonIdentity& identity) {
            std::vector<size_t> positions;
            for (const std::string& key : identity.allKeys())
                if (const auto hit = byKey.find(indexKey(key)); hit != byKey.end()) positions.push_back(hit->second);
            std::sort(positions.begin(), positions.end());
            positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
            PersonIdentity merged = identity;
            for (auto position = positions.rbegin(); position != positions.rend(); ++position) {
                PersonIdentity older = identities[*position];
                identities.erase(identities.begin() + static_cast<std::ptrdiff_t>(*position));
                merged = PersonAliases::merge(older, merged);
            }
            identities.push_back(merged);
            byKey.clear();
            for (size_t i = 0; i < identities.size(); ++i)
                for (const std::string& key : identities[i].allKeys()) byKey[indexKey(key)] = i;
        }
    };
    const std::vector<std::string> names = {"ana", "Ana", "ANA", "jos\u00E9", "jose\u0301", "Jos\u00C9",
                                            "li",  "mei", "Mei", "omar",      "zo\u00EB",   "zoe\u0308"};
    std::mt19937 random(20261217);
    const auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    const auto key = [&] {
        const std::string name = names[pick(names.size())] + std::to_string(pick(6));
        return pick(3) == 0 ? "email:" + name + "@example.com" : "name:" + name;
    };
    size_t merges = 0;
    for (int round = 0; round < 300; ++round) {
        PersonAliases table;
        Rebuilt expected;
        for (size_t i = 0, n = 1 + pick(40); i < n; ++i) {
            std::vector<std::string> aliases;
            for (size_t a = 0, count = pick(4); a < count; ++a) aliases.push_back(key());
            const PersonIdentity identity(key(), aliases, pick(2) == 0 ? "" : "Shown " + std::to_string(i));
            const size_t before = expected.identities.size();
            table.add(identity);
            expected.add(identity);
            if (expected.identities.size() <= before) ++merges;
            ASSERT_EQ(table.identities(), expected.identities) << "round " << round << ", add " << i;
            ASSERT_EQ(table.byKey(), expected.byKey) << "round " << round << ", add " << i;
        }
    }
    EXPECT_GT(merges, 500u);
}

} // namespace
} // namespace ostrel
