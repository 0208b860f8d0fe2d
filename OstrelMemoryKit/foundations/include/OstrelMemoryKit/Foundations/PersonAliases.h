// People identity: the person keys that stand for one person (`PersonIdentity`)
// and the table of all known people with an index from every key to its
// person (`PersonAliases`), which merges people as soon as they share a key.
// Also the table's JSON form {"identities":[{"canonical","aliases","display"}]}.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "OstrelPlatform/Json.h"

namespace ostrel {

struct PersonIdentity {
    std::string canonical;            // the key that names the person
    std::vector<std::string> aliases; // the person's other keys
    std::string display;              // the name to show; may be empty

    PersonIdentity() = default;
    PersonIdentity(std::string canonical, std::vector<std::string> aliases, std::string display)
        : canonical(std::move(canonical)), aliases(std::move(aliases)), display(std::move(display)) {}

    // canonical followed by aliases.
    std::vector<std::string> allKeys() const;

    bool operator==(const PersonIdentity&) const = default;
};

// A value. Lookups lower-case the key they are given and find it through a
// hash index, so they ignore case (and compare canonically equivalent texts
// as equal) but nothing else: no trimming, no blank folding.
class PersonAliases {
public:
    PersonAliases() = default;
    // Starts empty and adds the identities in order, merging as add() does.
    explicit PersonAliases(const std::vector<PersonIdentity>& identities);

    static const PersonAliases& empty();

    bool isEmpty() const { return identities_.empty(); }
    const std::vector<PersonIdentity>& identities() const { return identities_; }
    // Every lower-cased key of every identity to the identity's position.
    const std::unordered_map<std::string, size_t>& byKey() const { return byKey_; }

    // Adds one identity. One that shares no key is appended unchanged; one
    // that does replaces every identity it meets by one merged identity at
    // the end of the list.
    void add(const PersonIdentity& identity);
    // The person a name and address describe: keyed by the address when
    // usable, with the name key as alias; nothing is added when neither is usable.
    void add(const std::optional<std::string>& name, const std::optional<std::string>& email,
             const std::optional<std::string>& display);

    // EntityKeys::normalizeKey(name, email).
    static std::optional<std::string> canonicalKey(const std::optional<std::string>& name,
                                                   const std::optional<std::string>& email);

    // The identity's canonical key; the key itself, unchanged, when unknown.
    std::string canonical(std::string_view key) const;
    // allKeys() of the identity; just the key, unchanged, when unknown.
    std::vector<std::string> aliases(std::string_view of) const;
    // The identity's display name; absent when unknown.
    std::optional<std::string> display(std::string_view forKey) const;

    // One identity from an older and a newer one: keys pooled lower-cased in
    // that order; the canonical key is the newer's or older's when it is an
    // "email:" key, else the first pooled "email:" key, else the newer's
    // (keeping its case); the newer non-empty display wins; the aliases are
    // the other pooled keys, sorted. The canonical key is left out of the
    // aliases ignoring case, so it never has a lower-cased twin there.
    static PersonIdentity merge(const PersonIdentity& older, const PersonIdentity& newer);

    platform::Json toJson() const;
    std::string encode() const; // compact JSON
    // Strict: a missing key or a value of the wrong type throws
    // platform::JsonDecodingError. Identities sharing a key are merged.
    static PersonAliases fromJson(const platform::Json& json);
    static PersonAliases decode(std::string_view jsonText);

    bool operator==(const PersonAliases&) const = default;

private:
    // Points the keys of the identities from `first` on at their positions.
    void indexFrom(size_t first);
    const PersonIdentity* find(std::string_view key) const;

    std::vector<PersonIdentity> identities_;
    std::unordered_map<std::string, size_t> byKey_;
};

} // namespace ostrel
