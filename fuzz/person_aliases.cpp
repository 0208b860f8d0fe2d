// Fuzzes the people table's JSON form: decoding either throws the decoder's
// error or gives a table whose every key leads back to its own identity and
// which survives an encode and decode unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "OstrelMemoryKit/Foundations/PersonAliases.h"
#include "OstrelPlatform/Json.h"
#include "OstrelPlatform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ostrel;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const PersonAliases table = PersonAliases::decode(bytes);
        for (const PersonIdentity& identity : table.identities()) {
            for (const std::string& key : identity.allKeys()) {
                if (table.canonical(key) != identity.canonical) std::abort();
            }
        }
        if (!platform::text::isValidUTF8(bytes)) return 0; // the writer refuses invalid text
        if (PersonAliases::decode(table.encode()) != table) std::abort();
    } catch (const platform::JsonDecodingError&) {
    }
    return 0;
}
