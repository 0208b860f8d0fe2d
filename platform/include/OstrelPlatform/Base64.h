// Standard Base64 (RFC 4648 alphabet, "=" padding), strict when reading.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel::platform {

// Always padded to a multiple of four characters.
std::string base64Encode(std::string_view bytes);
// Nothing unless the text is whole groups of four alphabet characters, the
// last of which may end in "=" or "==" (padding required, none elsewhere; no
// white space). Unused low bits of the last character are ignored.
std::optional<std::string> base64Decode(std::string_view text);

} // namespace ostrel::platform
