// Regular expressions over ICU's engine: a pattern compiled once and shared,
// a matcher made per call over the subject's UTF-16 form, and match ranges
// reported in both UTF-16 code units and UTF-8 bytes.
#include "OstrelPlatform/Regex.h"

#include <unicode/parseerr.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

namespace ostrel::platform {
namespace {

// The constructor copies the characters, so the local UTF-16 string may go out of scope on return.
icu::UnicodeString toUnicode(std::string_view s) {
    std::u16string u = text::toUTF16(s);
    return icu::UnicodeString(reinterpret_cast<const UChar*>(u.data()), static_cast<int32_t>(u.size()));
}

// getBuffer() promises no terminating NUL, so the view takes its length from u.
std::string fromUnicode(const icu::UnicodeString& u) {
    return text::toUTF8(
        std::u16string_view(reinterpret_cast<const char16_t*>(u.getBuffer()), static_cast<size_t>(u.length())));
}

// Matching and replacing pass only a status; compiling also passes the parse error, whose offset
// is added unless negative, ICU's mark for no position.
std::string errorReason(UErrorCode status, const UParseError* parseError = nullptr) {
    std::string reason = u_errorName(status);
    if (parseError != nullptr && parseError->offset >= 0) reason += " at offset " + std::to_string(parseError->offset);
    return reason;
}

// Converts UTF-16 offsets of the subject to UTF-8 byte offsets. Offsets mostly
// grow, so it walks on from the last answer; one that lies behind restarts at
// the anchor (the current match's start) rather than at the subject's start.
class OffsetMapper {
public:
    explicit OffsetMapper(std::string_view subject) : subject_(subject) {}

    // units_ and bytes_ name one position in two encodings. In "aé😀b", offset 4 gives byte 7 (1 +
    // 2 + 4), and asking for 5 next walks over "b" alone to reach byte 8.
    size_t byteOffset(size_t utf16Offset) {
        if (utf16Offset < units_) {
            bool fromAnchor = utf16Offset >= anchorUnits_;
            // An offset before the anchor is possible: "(?<=(a))b" on "ab" matches at 1, yet its
            // group 1 starts at 0, so the walk restarts from the subject's start.
            units_ = fromAnchor ? anchorUnits_ : 0;
            bytes_ = fromAnchor ? anchorBytes_ : 0;
        }
        std::string_view rest = subject_.substr(bytes_);
        size_t step = text::utf8OffsetFromUTF16(rest, utf16Offset - units_);
        bytes_ += step;
        // Counted from the bytes actually stepped over, not copied from utf16Offset, so both
        // counters keep describing the same place.
        units_ += text::utf16Length(rest.substr(0, step));
        return bytes_;
    }

    // Makes the last answer the point later look-ups restart from.
    void anchorHere() {
        anchorUnits_ = units_;
        anchorBytes_ = bytes_;
    }

private:
    std::string_view subject_;
    size_t units_ = 0;
    size_t bytes_ = 0;
    size_t anchorUnits_ = 0;
    size_t anchorBytes_ = 0;
};

// The index in groups is the group number, with the whole match at 0; groupCount() leaves that one
// out, hence the + 1 and the <= in the loop.
RegexMatch matchFrom(const icu::RegexMatcher& matcher, std::string_view subject, OffsetMapper& mapper) {
    RegexMatch match;
    int32_t count = matcher.groupCount();
    match.groups.reserve(static_cast<size_t>(count) + 1);
    for (int32_t g = 0; g <= count; ++g) {
        UErrorCode status = U_ZERO_ERROR;
        int64_t start = matcher.start64(g, status);
        int64_t end = matcher.end64(g, status);
        // A group that took no part reports -1. It still gets an empty slot so that later numbers
        // hold: "(a)|(b)" on "b" gives nullopt for group 1 and "b" for group 2.
        if (U_FAILURE(status) || start < 0 || end < start) {
            match.groups.emplace_back(std::nullopt);
            continue;
        }
        RegexMatch::Group group;
        group.utf16 = {static_cast<size_t>(start), static_cast<size_t>(end - start)};
        size_t byteStart = mapper.byteOffset(static_cast<size_t>(start));
        // Must run between the two look-ups: byteOffset(end) moves the mapper on, and the anchor
        // would then be the match's end, behind which its groups usually start.
        if (g == 0) mapper.anchorHere();
        size_t byteEnd = mapper.byteOffset(static_cast<size_t>(end));
        group.bytes = {byteStart, byteEnd - byteStart};
        group.text = std::string(subject.substr(byteStart, byteEnd - byteStart));
        match.groups.emplace_back(std::move(group));
    }
    return match;
}

} // namespace

// An empty result does not tell a group that matched empty text from one that has() denies.
std::string RegexMatch::group(size_t index) const { return has(index) ? groups[index]->text : std::string(); }

// Holds just the compiled pattern. Search state lives in the matcher made for each call, so the
// const methods leave the Regex unchanged.
struct Regex::Impl {
    std::unique_ptr<icu::RegexPattern> compiled;

    // The subject must outlive the matcher, which keeps a reference to it.
    std::unique_ptr<icu::RegexMatcher> matcher(const icu::UnicodeString& subject, const std::string& pattern) const {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> m(compiled->matcher(subject, status));
        if (U_FAILURE(status)) throw RegexError(pattern, errorReason(status));
        return m;
    }

    // The template uses ICU's syntax, where $1 inserts a group and a backslash escapes:
    // "(\w+)@(\w+)" with "$2 at $1" turns "me@host" into "host at me". A reference to a group the
    // pattern lacks fails and is thrown with the template quoted.
    std::string replace(std::string_view subject, std::string_view replacementTemplate, const std::string& pattern,
                        bool everyMatch) const {
        // Declared before the matcher, so it is destroyed after it.
        icu::UnicodeString u = toUnicode(subject);
        auto m = matcher(u, pattern);
        icu::UnicodeString replacement = toUnicode(replacementTemplate);
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString result =
            everyMatch ? m->replaceAll(replacement, status) : m->replaceFirst(replacement, status);
        if (U_FAILURE(status))
            throw RegexError(pattern, "replacement '" + std::string(replacementTemplate) + "': " + errorReason(status));
        return fromUnicode(result);
    }
};

Regex::Regex(std::string_view pattern) : Regex(pattern, Options{}) {}

Regex::Regex(std::string_view pattern, Options options) : pattern_(pattern), impl_(std::make_unique<Impl>()) {
    uint32_t flags = 0;
    if (options.caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options.dotAll) flags |= UREGEX_DOTALL;
    if (options.multiline) flags |= UREGEX_MULTILINE;
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    impl_->compiled.reset(icu::RegexPattern::compile(toUnicode(pattern), flags, parseError, status));
    // Throwing here means that a constructed Regex has a compiled pattern, which Impl::matcher
    // dereferences unchecked.
    if (U_FAILURE(status) || !impl_->compiled) throw RegexError(pattern_, errorReason(status, &parseError));
}

Regex::~Regex() = default;
// Moving leaves the source with a null impl_; until it is assigned to again, its matching and
// replacing methods must not be called.
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

std::optional<RegexMatch> Regex::firstMatch(std::string_view subject, size_t fromUTF16) const {
    icu::UnicodeString u = toUnicode(subject);
    // An offset equal to the length is allowed, since an empty match can lie at the end; a larger
    // one counts as no match instead of reaching ICU as an index error.
    if (fromUTF16 > static_cast<size_t>(u.length())) return std::nullopt;
    auto m = impl_->matcher(u, pattern_);
    UErrorCode status = U_ZERO_ERROR;
    // The search starts at this offset but still runs over the whole subject, so reported ranges
    // count from its start and a lookbehind can see earlier text.
    bool found = m->find(static_cast<int64_t>(fromUTF16), status);
    if (U_FAILURE(status)) throw RegexError(pattern_, errorReason(status));
    if (!found) return std::nullopt;
    OffsetMapper mapper(subject);
    return matchFrom(*m, subject, mapper);
}

std::vector<RegexMatch> Regex::allMatches(std::string_view subject) const {
    std::vector<RegexMatch> out;
    icu::UnicodeString u = toUnicode(subject);
    auto m = impl_->matcher(u, pattern_);
    // One mapper serves every match, so each conversion walks on from the previous match instead
    // of recounting the subject.
    OffsetMapper mapper(subject);
    while (true) {
        UErrorCode status = U_ZERO_ERROR;
        // Continues after the previous match and steps past an empty one, so the loop ends: "x*"
        // on "ab" matches empty at 0, 1 and 2.
        bool found = m->find(status);
        if (U_FAILURE(status)) throw RegexError(pattern_, errorReason(status));
        if (!found) break;
        out.push_back(matchFrom(*m, subject, mapper));
    }
    return out;
}

bool Regex::matchesAnywhere(std::string_view subject) const {
    icu::UnicodeString u = toUnicode(subject);
    auto m = impl_->matcher(u, pattern_);
    UErrorCode status = U_ZERO_ERROR;
    bool found = m->find(status);
    if (U_FAILURE(status)) throw RegexError(pattern_, errorReason(status));
    return found;
}

// Not the same as checking that the first match spans the subject: for "a|ab" on "ab", find()
// stops at "a", while matches() tries the second branch and succeeds.
bool Regex::matchesWhole(std::string_view subject) const {
    icu::UnicodeString u = toUnicode(subject);
    auto m = impl_->matcher(u, pattern_);
    UErrorCode status = U_ZERO_ERROR;
    bool matched = m->matches(status);
    if (U_FAILURE(status)) throw RegexError(pattern_, errorReason(status));
    return matched;
}

std::string Regex::replaceFirst(std::string_view subject, std::string_view replacementTemplate) const {
    return impl_->replace(subject, replacementTemplate, pattern_, false);
}

// Matches are sought in the subject only, never in inserted text: replacing "a" with "aa" in "aa"
// gives "aaaa".
std::string Regex::replaceAll(std::string_view subject, std::string_view replacementTemplate) const {
    return impl_->replace(subject, replacementTemplate, pattern_, true);
}

} // namespace ostrel::platform
