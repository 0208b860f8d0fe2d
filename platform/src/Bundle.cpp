// Property lists through libplist, which reads both the XML and the binary
// form; the executable through the /proc link.
#include "OstrelPlatform/Bundle.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

#include <plist/plist.h>
#include <unistd.h>

#include "OstrelPlatform/FileSystem.h"

namespace ostrel::platform::bundle {

std::optional<std::string> executablePath() {
    std::string buffer(4096, '\0');
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink cuts a long target silently and adds no terminator, so a completely filled buffer
    // may hold a partial path and counts as failure.
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) return std::nullopt;
    buffer.resize(static_cast<size_t>(length));
    return buffer;
}

std::optional<std::string> propertyListString(const std::string& plistPath, const std::string& key) {
    FileRead read = files().readBytes(plistPath, readBound::supportFile);
    // The parser takes a 32-bit length, so a larger size would wrap in the cast below.
    if (!read.ok() || read.contents.empty() || read.contents.size() > std::numeric_limits<uint32_t>::max()) {
        return std::nullopt;
    }
    plist_t root = nullptr;
    plist_from_memory(read.contents.data(), static_cast<uint32_t>(read.contents.size()), &root);
    if (root == nullptr) return std::nullopt;

    std::optional<std::string> result;
    if (plist_get_node_type(root) == PLIST_DICT) {
        // The item belongs to `root`, so only the root is freed, after the string has been copied
        // out.
        plist_t item = plist_dict_get_item(root, key.c_str());
        if (item != nullptr && plist_get_node_type(item) == PLIST_STRING) {
            char* value = nullptr;
            // libplist allocates this string for the caller, hence the free once it is copied.
            plist_get_string_val(item, &value);
            if (value != nullptr) {
                result = std::string(value);
                std::free(value);
            }
        }
    }
    plist_free(root);
    return result;
}

} // namespace ostrel::platform::bundle
