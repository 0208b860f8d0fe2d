// The one hashing rule every stage input (land, before, consolidate,
// prepare) goes through: compact JSON with sorted keys and bare slashes,
// hashed with its own "hash" key empty, then written again with the hash in.
// Stage records build their JSON (omissions, nulls, model-form keys) and call
// this; none hashes itself, so the rule cannot drift between stages.
#pragma once

#include <string>

#include "OstrelPlatform/Json.h"

namespace ostrel {

struct CanonicalInput {
    CanonicalInput() = delete;

    struct Hashed {
        std::string json; // the canonical text, holding `hash` under "hash"
        std::string hash; // "sha256:" and 64 lower-case hex digits
        bool operator==(const Hashed&) const = default;
    };

    // The canonical text of any JSON value: no whitespace, keys in byte order
    // at every level, "/" bare, non-ASCII raw, \" \\ \n \r \t \b \f and other
    // controls as lower-case \u00xx. Throws platform::JsonEncodingError on a
    // string that is not valid UTF-8 (or a non-finite number).
    static std::string encode(const platform::Json& value);

    // Sets "hash" to "" (adding it when missing), hashes the encoding and
    // returns the encoding with the hash set. Whatever "hash" held before plays
    // no part, so hashing a hashed input gives the same bytes again.
    // Throws std::invalid_argument when `object` is not a JSON object, and
    // passes platform::JsonEncodingError on; nothing partial is returned.
    static Hashed hash(platform::Json object);
};

} // namespace ostrel
