// Regular expressions in ICU syntax, over ICU's own engine. Match ranges are
// given both in UTF-16 code units (the unit the callers' positions count) and
// in UTF-8 bytes of the subject.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelPlatform/Text.h"

namespace ostrel::platform {

class RegexError : public std::runtime_error {
public:
    RegexError(std::string pattern, const std::string& reason)
        : std::runtime_error("invalid regular expression '" + pattern + "': " + reason), pattern(std::move(pattern)) {}
    std::string pattern;
};

struct RegexMatch {
    struct Group {
        TextRange utf16; // in the subject's UTF-16 code units
        TextRange bytes; // in the subject's UTF-8 bytes
        std::string text;
    };
    // groups[0] is the whole match; a group that took no part is absent.
    std::vector<std::optional<Group>> groups;

    const std::string& text() const { return groups[0]->text; }
    // The group's text, or "" when it took no part or does not exist.
    std::string group(size_t index) const;
    bool has(size_t index) const { return index < groups.size() && groups[index].has_value(); }
};

// A compiled pattern. Compile once (e.g. a function-local static) and share:
// matching makes its own matcher per call and is safe on any thread.
class Regex {
public:
    struct Options {
        bool caseInsensitive = false;
        bool dotAll = false;    // "." matches line ends
        bool multiline = false; // ^ and $ at line boundaries
    };

    // Throws RegexError when the pattern does not compile.
    explicit Regex(std::string_view pattern);
    Regex(std::string_view pattern, Options options);
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    // First match at or after the UTF-16 offset `fromUTF16`.
    std::optional<RegexMatch> firstMatch(std::string_view subject, size_t fromUTF16 = 0) const;
    // All non-overlapping matches, left to right.
    std::vector<RegexMatch> allMatches(std::string_view subject) const;
    bool matchesAnywhere(std::string_view subject) const;
    // True when the pattern matches the whole subject.
    bool matchesWhole(std::string_view subject) const;
    // Template syntax is ICU's: "$1" inserts group 1, "\$" a dollar sign.
    std::string replaceFirst(std::string_view subject, std::string_view replacementTemplate) const;
    std::string replaceAll(std::string_view subject, std::string_view replacementTemplate) const;

    const std::string& pattern() const { return pattern_; }

private:
    struct Impl;
    std::string pattern_;
    std::unique_ptr<Impl> impl_;
};

} // namespace ostrel::platform
