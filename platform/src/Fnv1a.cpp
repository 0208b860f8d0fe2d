// 64-bit FNV-1a, for content hashes and feature hashing.
#include "OstrelPlatform/Hash.h"

namespace ostrel::platform {

uint64_t fnv1a64(std::string_view data, uint64_t hash) {
    for (unsigned char byte : data) {
        hash ^= byte;
        hash *= fnv1a64Prime;
    }
    return hash;
}

} // namespace ostrel::platform
