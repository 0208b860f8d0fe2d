#include "OstrelMemoryKit/Foundations/CanonicalInput.h"

#include <stdexcept>
#include <utility>

#include "OstrelPlatform/Hash.h"

namespace ostrel {

std::string CanonicalInput::encode(const platform::Json& value) {
    // Spelled out rather than defaulted: the hash is taken over these bytes,
    // so a change to the writer's defaults must not reach it.
    return platform::writeJson(value, {.pretty = false, .sortedKeys = true, .escapeSlashes = false});
}

CanonicalInput::Hashed CanonicalInput::hash(platform::Json object) {
    if (!object.is_object()) throw std::invalid_argument("a stage input must be a JSON object");
    object["hash"] = "";
    std::string digest = "sha256:" + platform::sha256Hex(encode(object));
    object["hash"] = digest;
    return Hashed{encode(object), std::move(digest)};
}

} // namespace ostrel
