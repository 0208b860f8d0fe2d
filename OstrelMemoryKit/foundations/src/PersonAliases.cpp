// The people table: adding and merging identities, lookups through the key
// index, and the JSON form.
#include "OstrelMemoryKit/Foundations/PersonAliases.h"

#include <algorithm>
#include <map>
#include <memory>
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

namespace {

// An identity as a pool: every key lower-cased under its index form, the
// canonical key's entry being the canonical lower-cased, as its allKeys()
// would be pooled. The index form sorts as the aliases sort (code point
// order of the composed form), so the map's order is the aliases' order.
struct PeoplePool {
    std::string canonical;
    std::string display;
    std::map<std::string, std::string> forms; // index form -> lower-cased key
    // Set only for an identity still as it was given, whose keys are not
    // in sorted order: its first address key in allKeys() order, lower-cased.
    std::optional<std::optional<std::string>> givenFirstEmail;
};

PeoplePool peoplePoolOf(const PersonIdentity& identity);
PeoplePool mergePeoplePools(PeoplePool older, PeoplePool newer);
// The identity a pool stands for: its aliases in sorted order.
PersonIdentity identityOfPool(PeoplePool pool);

// The table as add() grows it, in a form where a run of adds costs what the
// identities hold, whatever the merges: an identity that has merged keeps its
// pooled keys in a map ordered as the sorted aliases come out, merges fold the
// smaller pool into the larger, keys point at a stable node rather than a
// position, and the list order is a run of stamps with holes. Everything add()
// and merge() decide by position or by pool order is decided from these: the
// result is the table the adds one by one would leave.
class PeopleTableBuilder {
public:
    explicit PeopleTableBuilder(size_t count) {
        nodes_.reserve(count);
        order_.reserve(count);
    }
    void add(const PersonIdentity& identity);
    // The identities in order and the index to their positions.
    void finish(std::vector<PersonIdentity>& identities, std::unordered_map<std::string, size_t>& byKey);

private:
    struct Node {
        PersonIdentity given;             // while `pool` is absent: the identity as added
        std::unique_ptr<PeoplePool> pool; // once merged
        size_t stamp = 0;
        size_t size() const { return pool ? pool->forms.size() : given.aliases.size() + 1; }
    };
    static constexpr size_t none = static_cast<size_t>(-1);

    std::vector<Node> nodes_;
    std::vector<size_t> order_;                     // stamp -> node, `none` once it has left the list
    std::unordered_map<std::string, size_t> byKey_; // index form -> node
    // Scratch of add(), kept to spare an allocation per identity.
    std::vector<std::string> indexKeys_;
    std::vector<size_t> met_;
};

PeoplePool peoplePoolOf(const PersonIdentity& identity) {
    PeoplePool pool{identity.canonical, identity.display, {}, std::optional<std::string>()};
    for (const std::string& key : identity.allKeys()) {
        std::string lowered = text::lowercased(key);
        if (!*pool.givenFirstEmail && isEmailKey(lowered)) *pool.givenFirstEmail = lowered;
        pool.forms.emplace(text::nfc(lowered), std::move(lowered));
    }
    return pool;
}

std::optional<std::string> firstPooledEmail(const PeoplePool& pool) {
    if (pool.givenFirstEmail) return *pool.givenFirstEmail;
    // allKeys() order: the canonical key, then the aliases sorted.
    if (std::string lowered = text::lowercased(pool.canonical); isEmailKey(lowered)) return lowered;
    const auto email = pool.forms.lower_bound("email:");
    if (email != pool.forms.end() && isEmailKey(email->first)) return email->second;
    return std::nullopt;
}

// PersonAliases::merge on pools. The older pool's forms come first in the
// pooled keys, so they win; an address key first in pool order is the
// older's first one, or when the older has none, the newer's first one.
PeoplePool mergePeoplePools(PeoplePool older, PeoplePool newer) {
    PeoplePool merged;
    if (isEmailKey(newer.canonical)) {
        merged.canonical = newer.canonical;
    } else if (isEmailKey(older.canonical)) {
        merged.canonical = older.canonical;
    } else {
        std::optional<std::string> email = firstPooledEmail(older);
        if (!email) email = firstPooledEmail(newer);
        merged.canonical = email ? std::move(*email) : newer.canonical;
    }
    merged.display = newer.display.empty() ? std::move(older.display) : std::move(newer.display);
    if (older.forms.size() >= newer.forms.size()) {
        merged.forms = std::move(older.forms);
        for (auto& [index, form] : newer.forms) merged.forms.emplace(index, std::move(form));
    } else {
        merged.forms = std::move(newer.forms);
        for (auto& [index, form] : older.forms) merged.forms.insert_or_assign(index, std::move(form));
    }
    // The canonical key is pooled again lower-cased as it is, not as first met.
    std::string lowered = text::lowercased(merged.canonical);
    merged.forms.insert_or_assign(text::nfc(lowered), std::move(lowered));
    return merged;
}

PersonIdentity identityOfPool(PeoplePool pool) {
    const std::string canonicalIndex = indexKey(pool.canonical);
    std::vector<std::string> aliases;
    aliases.reserve(pool.forms.size() - 1);
    for (auto& [index, form] : pool.forms) {
        if (index != canonicalIndex) aliases.push_back(std::move(form));
    }
    return PersonIdentity(std::move(pool.canonical), std::move(aliases), std::move(pool.display));
}

void PeopleTableBuilder::add(const PersonIdentity& identity) {
    std::vector<std::string>& indexKeys = indexKeys_;
    std::vector<size_t>& met = met_;
    indexKeys.clear();
    met.clear();
    const auto look = [&](const std::string& key) {
        indexKeys.push_back(indexKey(key));
        if (const auto hit = byKey_.find(indexKeys.back()); hit != byKey_.end()) met.push_back(hit->second);
    };
    look(identity.canonical);
    for (const std::string& key : identity.aliases) look(key);
    std::sort(met.begin(), met.end());
    met.erase(std::unique(met.begin(), met.end()), met.end());
    // Older to newer, as positions in the list go.
    std::sort(met.begin(), met.end(), [&](size_t a, size_t b) { return nodes_[a].stamp < nodes_[b].stamp; });

    size_t target = none;
    if (met.empty()) {
        nodes_.push_back(Node{identity, nullptr, 0});
        target = nodes_.size() - 1;
    } else {
        // The largest identity met keeps its node, so only the others' keys move.
        target = *std::max_element(met.begin(), met.end(),
                                   [&](size_t a, size_t b) { return nodes_[a].size() < nodes_[b].size(); });
        PeoplePool merged = peoplePoolOf(identity);
        for (auto position = met.rbegin(); position != met.rend(); ++position) {
            Node& older = nodes_[*position];
            order_[older.stamp] = none;
            if (*position != target) {
                if (older.pool) {
                    for (const auto& entry : older.pool->forms) byKey_[entry.first] = target;
                } else {
                    for (const std::string& key : older.given.allKeys()) byKey_[indexKey(key)] = target;
                }
            }
            merged =
                mergePeoplePools(older.pool ? std::move(*older.pool) : peoplePoolOf(older.given), std::move(merged));
            older.pool.reset();
            older.given = PersonIdentity();
        }
        nodes_[target].pool = std::make_unique<PeoplePool>(std::move(merged));
    }
    nodes_[target].stamp = order_.size();
    order_.push_back(target);
    for (std::string& key : indexKeys) byKey_[std::move(key)] = target;
}

void PeopleTableBuilder::finish(std::vector<PersonIdentity>& identities,
                                std::unordered_map<std::string, size_t>& byKey) {
    // Every key of every identity is in the index, pointing at the node that
    // holds it; a live node's stamp becomes its position in the list.
    for (const size_t node : order_) {
        if (node == none) continue;
        Node& entry = nodes_[node];
        entry.stamp = identities.size();
        if (!entry.pool) {
            identities.push_back(std::move(entry.given));
            continue;
        }
        identities.push_back(identityOfPool(std::move(*entry.pool)));
    }
    for (auto& entry : byKey_) entry.second = nodes_[entry.second].stamp;
    byKey = std::move(byKey_);
}

} // namespace

PersonAliases::PersonAliases(const std::vector<PersonIdentity>& identities) {
    PeopleTableBuilder builder(identities.size());
    for (const PersonIdentity& identity : identities) builder.add(identity);
    builder.finish(identities_, byKey_);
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
    // merge() one by one would pool the growing identity again at each
    // identity it meets; the pools fold each one in once, to the same result.
    if (positions.empty()) {
        identities_.push_back(identity);
    } else {
        PeoplePool merged = peoplePoolOf(identity);
        for (auto position = positions.rbegin(); position != positions.rend(); ++position) {
            const PersonIdentity& older = identities_[*position];
            byKey_.erase(indexKey(older.canonical));
            for (const std::string& key : older.aliases) byKey_.erase(indexKey(key));
            merged = mergePeoplePools(peoplePoolOf(older), std::move(merged));
        }
        // The merged ones leave in one pass over the list.
        size_t kept = positions.front();
        for (size_t i = positions.front(), next = 0; i < identities_.size(); ++i) {
            if (next < positions.size() && positions[next] == i) {
                ++next;
                continue;
            }
            identities_[kept++] = std::move(identities_[i]);
        }
        identities_.resize(kept);
        identities_.push_back(identityOfPool(std::move(merged)));
    }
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
