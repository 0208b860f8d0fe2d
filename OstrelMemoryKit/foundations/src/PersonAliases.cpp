// The people table: adding and merging identities, lookups through the key
// index, and the JSON form.
#include "OstrelMemoryKit/Foundations/PersonAliases.h"

#include <algorithm>
#include <set>

#include "OstrelMemoryKit/Foundations/EngineIdentifiers.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace text = platform::text;

namespace {

// The index form of a key. NFC as well as lower case: the same name typed in
// decomposed form (as macOS file names come) is the same key.
std::string indexKey(std::string_view key) { return text::nfc(text::lowercased(key)); }

bool isEmailKey(std::string_view key) { return key.starts_with("email:"); }

} // namespace

std::vector<std::string> PersonIdentity::allKeys() const {
    std::vector<std::string> keys;
    keys.reserve(aliases.size() + 1);
    keys.push_back(canonical);
    keys.insert(keys.end(), aliases.begin(), aliases.end());
    return keys;
}

PersonAliases::PersonAliases(const std::vector<PersonIdentity>& identities) {
    for (const PersonIdentity& identity : identities) add(identity);
}

const PersonAliases& PersonAliases::empty() {
    static const PersonAliases table;
    return table;
}

void PersonAliases::indexFrom(size_t first) {
    for (size_t i = first; i < identities_.size(); ++i) {
        byKey_[indexKey(identities_[i].canonical)] = i;
        for (const std::string& key : identities_[i].aliases) byKey_[indexKey(key)] = i;
    }
}

const PersonIdentity* PersonAliases::find(std::string_view key) const {
    const auto hit = byKey_.find(indexKey(key));
    return hit == byKey_.end() ? nullptr : &identities_[hit->second];
}

PersonIdentity PersonAliases::merge(const PersonIdentity& older, const PersonIdentity& newer) {
    std::vector<std::string> pooled;
    std::set<std::string> seen;
    for (const PersonIdentity* identity : {&older, &newer}) {
        for (const std::string& key : identity->allKeys()) {
            std::string lowered = text::lowercased(key);
            if (seen.insert(text::nfc(lowered)).second) pooled.push_back(std::move(lowered));
        }
    }

    PersonIdentity merged;
    if (isEmailKey(newer.canonical)) {
        merged.canonical = newer.canonical;
    } else if (isEmailKey(older.canonical)) {
        merged.canonical = older.canonical;
    } else if (const auto email =
                   std::find_if(pooled.begin(), pooled.end(), [](const std::string& key) { return isEmailKey(key); });
               email != pooled.end()) {
        // The first in pool order, so that the choice does not depend on
        // anything but the two identities.
        merged.canonical = *email;
    } else {
        merged.canonical = newer.canonical;
    }
    merged.display = newer.display.empty() ? older.display : newer.display;

    const std::string canonicalIndex = indexKey(merged.canonical);
    for (const std::string& key : pooled) {
        if (text::nfc(key) != canonicalIndex) merged.aliases.push_back(key);
    }
    std::sort(merged.aliases.begin(), merged.aliases.end(), text::codePointLess);
    return merged;
}

void PersonAliases::add(const PersonIdentity& identity) {
    std::vector<size_t> positions;
    for (const std::string& key : identity.allKeys()) {
        if (const auto hit = byKey_.find(indexKey(key)); hit != byKey_.end()) positions.push_back(hit->second);
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());

    // Identities never share a key (one that would is merged), so only the
    // keys of what moves need indexing again: the merged identities' keys
    // leave, those after the first of them move down, and the new one's
    // keys point at the end. An add that merges nothing touches only its own keys.
    PersonIdentity merged = identity;
    for (auto position = positions.rbegin(); position != positions.rend(); ++position) {
        PersonIdentity older = std::move(identities_[*position]);
        identities_.erase(identities_.begin() + static_cast<std::ptrdiff_t>(*position));
        byKey_.erase(indexKey(older.canonical));
        for (const std::string& key : older.aliases) byKey_.erase(indexKey(key));
        merged = merge(older, merged);
    }
    identities_.push_back(std::move(merged));
    indexFrom(positions.empty() ? identities_.size() - 1 : positions.front());
}

void PersonAliases::add(const std::optional<std::string>& name, const std::optional<std::string>& email,
                        const std::optional<std::string>& display) {
    const std::optional<std::string> canonical = EntityKeys::normalizeKey(name, email);
    if (!canonical) return;
    std::vector<std::string> aliases;
    if (const auto nameKey = EntityKeys::normalizeKey(name, std::nullopt); nameKey && *nameKey != *canonical) {
        aliases.push_back(*nameKey);
    }
    add(PersonIdentity(*canonical, std::move(aliases), display ? *display : name ? *name : std::string()));
}

std::optional<std::string> PersonAliases::canonicalKey(const std::optional<std::string>& name,
                                                       const std::optional<std::string>& email) {
    return EntityKeys::normalizeKey(name, email);
}

std::string PersonAliases::canonical(std::string_view key) const {
    const PersonIdentity* identity = find(key);
    return identity ? identity->canonical : std::string(key);
}

std::vector<std::string> PersonAliases::aliases(std::string_view of) const {
    const PersonIdentity* identity = find(of);
    return identity ? identity->allKeys() : std::vector<std::string>{std::string(of)};
}

std::optional<std::string> PersonAliases::display(std::string_view forKey) const {
    const PersonIdentity* identity = find(forKey);
    if (!identity) return std::nullopt;
    return identity->display;
}

platform::Json PersonAliases::toJson() const {
    platform::Json list = platform::Json::array();
    for (const PersonIdentity& identity : identities_) {
        list.push_back(
            {{"canonical", identity.canonical}, {"aliases", identity.aliases}, {"display", identity.display}});
    }
    return platform::Json{{"identities", std::move(list)}};
}

std::string PersonAliases::encode() const { return platform::writeJson(toJson()); }

PersonAliases PersonAliases::fromJson(const platform::Json& json) {
    namespace pj = platform::json;
    const platform::Json& object = pj::requireObject(json);
    const std::vector<PersonIdentity> identities = pj::decodeArray<PersonIdentity>(
        pj::requiredMember(object, "identities"),
        [](const platform::Json& item) {
            const platform::Json& entry = pj::requireObject(item, "identities");
            return PersonIdentity(pj::requiredString(entry, "canonical"), pj::requiredStringArray(entry, "aliases"),
                                  pj::requiredString(entry, "display"));
        },
        "identities");
    return PersonAliases(identities);
}

PersonAliases PersonAliases::decode(std::string_view jsonText) { return fromJson(platform::parseJson(jsonText)); }

} // namespace ostrel
