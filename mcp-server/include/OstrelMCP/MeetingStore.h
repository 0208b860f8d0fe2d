// The MCP server's read-only view of the transcripts folder: finds the own
// transcripts in the folder tree, searches them, aggregates their participants
// and decides which paths an agent may read. Nothing is cached: every
// operation scans the folder again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelMarkdownKit/TranscriptDocument.h"
#include "OstrelPlatform/FileSystem.h"

namespace ostrel {

struct MeetingStore {
    std::string folder;           // absolute, standardised; looked up by its bytes, which may be any
    std::string memoryFolderName; // recognises the skills folder

    struct Meeting {
        // Absolute, standardised, UTF-8: the folder's path repaired, then the
        // names below it; what search returns and read accepts.
        std::string path;
        TranscriptDocument doc;
        bool operator==(const Meeting&) const = default;
    };

    struct SearchFilters {
        std::optional<std::string> query{};
        std::optional<std::string> participant{};
        std::optional<std::string> dateFrom{}; // meant as "yyyy-MM-dd", compared as text
        std::optional<std::string> dateTo{};
        int64_t limit = 20;                // applied as 1...100
        int64_t offset = 0;                // applied as at least 0
        std::optional<std::string> sort{}; // "relevance" in any case; else newest first
        bool operator==(const SearchFilters&) const = default;
    };

    struct SearchHit {
        Meeting meeting;
        int64_t matchCount = 0;            // turns holding a term; 0 without terms
        std::vector<std::string> snippets; // at most three; none without terms
        bool operator==(const SearchHit&) const = default;
    };

    struct SearchResult {
        int64_t total = 0;           // all hits before paging
        int64_t offset = 0;          // as applied, even beyond total
        std::vector<SearchHit> hits; // the page
        bool operator==(const SearchResult&) const = default;
    };

    struct ParticipantSummary {
        std::string name;            // trimmed of blanks
        int64_t meetingCount = 0;    // participant-list entries naming it
        std::string lastMeetingDate; // of the newest meeting naming it
        std::string lastMeetingTitle;
        bool isGenericLabel = false; // an unrenamed "Speaker N"
        bool operator==(const ParticipantSummary&) const = default;
    };

    // Every failure carries one path; message() is what the agent reads,
    // with the path repaired where it is not UTF-8.
    class StoreError : public std::runtime_error {
    public:
        enum class Case { folderMissing, outsideFolder, notMarkdown, notFound, notOstrelTranscript, skillFile };
        StoreError(Case errorCase, std::string path);
        Case errorCase;
        std::string path;
        bool operator==(const StoreError& other) const { return errorCase == other.errorCase && path == other.path; }
        static std::string message(Case errorCase, std::string_view path);
    };

    // The own transcripts, newest first (startedAt, else date; ties by the
    // greater path). Only entries read_meeting would accept are seen: a link
    // out of the folder or into the skills folder, and anything that is not a
    // regular file, are skipped. Throws StoreError(folderMissing).
    std::vector<Meeting> scan() const;
    // A query that is present but has no terms returns nothing without
    // scanning. Throws StoreError(folderMissing).
    SearchResult search(const SearchFilters& filters) const;
    // Most meetings first, then by name. Throws StoreError(folderMissing).
    std::vector<ParticipantSummary> participants() const;
    // The link-free absolute path to read for a path an agent sent; a path
    // inside the folder as the store shows it names the folder's own bytes.
    // Throws StoreError(outsideFolder / notMarkdown / skillFile) carrying the
    // path as sent. Existence is not checked.
    std::string resolveInsideFolder(std::string_view path) const;
    // The text of a file that resolveInsideFolder returned: a regular file,
    // opened along that link-free path with no link followed at any
    // component, so a folder swapped for a link after the check is refused.
    // Nothing when it cannot be read as UTF-8.
    static std::optional<std::string> readResolved(const std::string& resolvedPath);

    // "Speaker " followed by one or more number characters.
    static bool isGenericLabel(std::string_view name);

private:
    // Each file of the folder tree that scan() would parse, with its text, in
    // walk order (each folder's names in `order`). Throws StoreError(folderMissing).
    void forEachOwnTranscript(const std::function<void(const std::string& path, std::string&& contents)>& visit,
                              const std::function<bool(std::string_view bytes)>& mayHold = {},
                              platform::WalkOrder order = platform::WalkOrder::byName) const;
};

} // namespace ostrel
