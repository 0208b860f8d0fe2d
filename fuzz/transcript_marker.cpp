// Fuzzes the own-file rule against its plain definition (replace CR LF, then
// look for the marker line between line feeds), and the skills-folder rule on
// a path and a folder name split from the input at the first NUL byte: extra
// slashes must never change its answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "OstrelMarkdownKit/OstrelTranscriptMarker.h"
#include "OstrelMarkdownKit/SkillsFolder.h"
#include "OstrelPlatform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace text = ostrel::platform::text;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::string normalized = text::normalizeCRLF(bytes);
    const bool expected =
        normalized.starts_with("source: Ostrel\n") || normalized.find("\nsource: Ostrel\n") != std::string::npos;
    if (ostrel::OstrelTranscriptMarker::declares(bytes) != expected) std::abort();

    const size_t split = bytes.find('\0');
    const std::string_view path = bytes.substr(0, split);
    const std::string_view name =
        split == std::string_view::npos ? std::string_view("Memory") : bytes.substr(split + 1);
    const bool held = ostrel::SkillsFolder::holds(path, name);
    const std::string padded = "/" + text::replaceAll(path, "/", "//") + "/";
    if (ostrel::SkillsFolder::holds(padded, name) != held) std::abort();
    return 0;
}
