// The engine's content-derived names: the meeting key, the content
// fingerprint, the commitment id and the person keys ("email:…" / "name:…").
// All are pure functions; hashes are SHA-256 over UTF-8, written in lower-case hex.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelMarkdownKit/TranscriptDocument.h"

namespace ostrel {

struct MeetingKey {
    MeetingKey() = delete;

    // The sanitised spend id when it holds anything but blanks and line
    // breaks; else "m-" and 16 hex digits over (startedAt, or date when
    // startedAt is empty), U+001F, title. Nothing but the spend id is trimmed.
    static std::string make(std::string_view spendID, std::string_view startedAt, std::string_view date,
                            std::string_view title);

    // Each user-perceived character that is a letter or number (judged by its
    // first code point) or is "-", "_" or "." stays; every other becomes one "_".
    static std::string sanitize(std::string_view text);

    // A key safe to name a file by: non-empty, what sanitize leaves unchanged
    // (so no "/", backslash, NUL, blank or control character) and at most 250
    // bytes, so the name with ".json" fits a file system's 255. Dots may stand
    // anywhere: a suffix always follows, so no name can climb out of its folder.
    static bool isStorable(std::string_view key);
};

struct ContentFingerprint {
    ContentFingerprint() = delete;

    // 16 hex digits over title LF date LF participants joined by "," LF, then
    // speaker TAB text LF per turn. Nothing is trimmed or normalised.
    static std::string make(std::string_view title, std::string_view date, const std::vector<std::string>& participants,
                            const std::vector<TranscriptDocument::Turn>& turns);
};

struct CommitmentID {
    CommitmentID() = delete;

    // "c-" and 8 hex digits over meetingKey, U+001F, normalize(what), U+001F,
    // whoKey lower-cased: case and punctuation of the wording do not count.
    static std::string make(std::string_view meetingKey, std::string_view what, std::string_view whoKey);

    // Lower-cased; every code point that is not a letter, mark, number or
    // U+0020 becomes a blank; words joined by single blanks, none at the ends.
    static std::string normalize(std::string_view what);

    // "c-" (lower case) and eight ASCII hex digits of either case.
    static bool isValid(std::string_view id);
};

struct EntityKeys {
    EntityKeys() = delete;

    // A key and display name as shown to a model.
    struct ModelView {
        std::string key;
        std::string display;
        bool operator==(const ModelView&) const = default;
    };

    // "email:" and the trimmed, lower-cased address when one is usable (the
    // address always wins); else "name:" and the lower-cased name's words
    // (split at blanks, tabs and LF) joined by single blanks; else absent.
    static std::optional<std::string> normalizeKey(const std::optional<std::string>& name,
                                                   const std::optional<std::string>& email);

    // "them", "speaker", "unknown", "someone", "speaker <integer>" or
    // "someone in …", after trimming and lower-casing.
    static bool isGenericLabel(std::string_view label);

    // Trimmed: non-empty, no white space, and exactly one "@" with text on
    // both sides. Nothing else is checked.
    static bool isAddress(std::string_view text);

    // A "name:" key with a generic label; any other key only when empty.
    static bool isGenericKey(std::string_view key);

    // Addresses never reach a model as names: an address display becomes "",
    // and an address key (or a "name:" key holding an address) becomes the
    // display's name key, or "name:unnamed". Other keys stay as given.
    static ModelView forModel(std::string_view key, std::string_view display);
};

} // namespace ostrel
