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

// The table as it was first built: every add merges through merge() by
// position and rebuilds the whole index.
struct PeopleRebuiltAtEveryAdd {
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

// Random keys that meet in case, in composed and decomposed forms, by address
// and by name.
struct PeopleKeyMaker {
    std::mt19937 random{20261217};
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); }
    // With `capitals`, also "NAME:" and "EMAIL:" keys, which only a merge lower-cases.
    std::string key(size_t spread = 6, bool capitals = false) {
        static const std::vector<std::string> names = {"ana", "Ana", "ANA", "jos\u00E9", "jose\u0301", "Jos\u00C9",
                                                       "li",  "mei", "Mei", "omar",      "zo\u00EB",   "zoe\u0308"};
        const std::string name = names[pick(names.size())] + std::to_string(pick(spread));
        if (!capitals) return pick(3) == 0 ? "email:" + name + "@example.com" : "name:" + name;
        const size_t kind = pick(6);
        if (kind == 0) return "email:" + name + "@example.com";
        if (kind == 1) return "EMAIL:" + name + "@example.com";
        return kind == 2 ? "NAME:" + name : "name:" + name;
    }
    PersonIdentity identity(size_t i, size_t spread = 6, bool capitals = false) {
        std::vector<std::string> aliases;
        for (size_t a = 0, count = pick(4); a < count; ++a) aliases.push_back(key(spread, capitals));
        return PersonIdentity(key(spread, capitals), aliases, pick(2) == 0 ? "" : "Shown " + std::to_string(i));
    }
};

// The index kept up at each add against the one rebuilt from every identity
// after it, over random tables whose adds merge one, several or no identities.
TEST(PersonAliasesTest, IndexKeptUpMatchesOneRebuiltAtEveryAdd) {
    using Rebuilt = PeopleRebuiltAtEveryAdd;
    PeopleKeyMaker make;
    size_t merges = 0;
    for (int round = 0; round < 300; ++round) {
        PersonAliases table;
        Rebuilt expected;
        for (size_t i = 0, n = 1 + make.pick(40); i < n; ++i) {
            const PersonIdentity identity = make.identity(i);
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

// A table built from a list (as decoding builds it) against the adds one by
// one of the first table: the same identities in the same order, the same
// index and the same encoding, for the shapes where merges pile up (many
// identities merging into one, a chain where each aliases the one before,
// bridges that join several at once) and for random lists of every size.
TEST(PersonAliasesTest, ATableBuiltFromAListIsTheOneAddedOneByOne) {
    const auto expectSame = [](const std::vector<PersonIdentity>& list, const std::string& shape) {
        PeopleRebuiltAtEveryAdd expected;
        for (const PersonIdentity& identity : list) expected.add(identity);
        const PersonAliases table(list);
        ASSERT_EQ(table.identities(), expected.identities) << shape;
        ASSERT_EQ(table.byKey(), expected.byKey) << shape;
        PersonAliases oneByOne;
        for (const PersonIdentity& identity : list) oneByOne.add(identity);
        ASSERT_EQ(table, oneByOne) << shape;
        ASSERT_EQ(table.encode(), oneByOne.encode()) << shape;
        ASSERT_EQ(PersonAliases::decode(table.encode()), table) << shape;
    };
    const auto name = [](size_t i) { return "name:p" + std::to_string(i); };

    std::vector<PersonIdentity> intoTheFirst, chain, bridges, addressChain;
    for (size_t i = 0; i < 200; ++i) {
        // Every other one shares a key with the first, some by a capitalised
        // or address key, so the merged identity's name and aliases move.
        if (i % 2 == 1) {
            const std::string shared = i % 10 == 1 ? "NAME:P0" : "name:p0";
            intoTheFirst.emplace_back(i % 7 == 3 ? "email:p" + std::to_string(i) + "@x" : name(i),
                                      std::vector<std::string>{shared, "name:q" + std::to_string(i)},
                                      i % 3 == 0 ? "" : "P" + std::to_string(i));
        } else {
            intoTheFirst.emplace_back(name(i), std::vector<std::string>{}, "P" + std::to_string(i));
        }
        chain.emplace_back(name(i), i == 0 ? std::vector<std::string>{} : std::vector<std::string>{name(i - 1)},
                           i % 4 == 0 ? "" : "C" + std::to_string(i));
        addressChain.emplace_back(
            i % 5 == 0 ? "email:c" + std::to_string(i) + "@x" : name(i),
            i == 0 ? std::vector<std::string>{} : std::vector<std::string>{"NAME:P" + std::to_string(i - 1)}, "");
        // Pairs of singles, then one joining the two and a later single.
        if (i % 3 == 2) {
            bridges.emplace_back("name:b" + std::to_string(i),
                                 std::vector<std::string>{name(i - 2), name(i - 1), name(i - 5)}, "");
        } else {
            bridges.emplace_back(name(i), std::vector<std::string>{"email:" + std::to_string(i) + "@y"}, "B");
        }
    }
    expectSame(intoTheFirst, "into the first");
    expectSame(chain, "chain");
    expectSame(addressChain, "chain with addresses");
    expectSame(bridges, "bridges");

    PeopleKeyMaker make;
    size_t merged = 0;
    for (int round = 0; round < 180; ++round) {
        std::vector<PersonIdentity> list;
        const size_t n = 1 + make.pick(round < 150 ? 60 : 250);
        // A narrow spread of keys makes most adds merge; a wide one few.
        const size_t spread = 1 + make.pick(round % 2 == 0 ? 4 : 60);
        for (size_t i = 0; i < n; ++i) list.push_back(make.identity(i, spread, round % 3 != 0));
        expectSame(list, "round " + std::to_string(round));
        merged += list.size() - PersonAliases(list).identities().size();
    }
    EXPECT_GT(merged, 5000u);
}

} // namespace
} // namespace ostrel
