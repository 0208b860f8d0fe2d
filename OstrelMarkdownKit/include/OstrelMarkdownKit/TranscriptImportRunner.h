// Imports transcript exports lying on disk: one file, or every candidate file
// of a folder tree, converted and written as new transcript files beside each
// other in one destination folder, with one outcome per source file. Sources
// are known by their file name, so a second run writes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "OstrelMarkdownKit/TranscriptImport.h"
#include "OstrelPlatform/FileSystem.h"

namespace ostrel {

struct TranscriptImportRunner {
    TranscriptImportRunner() = delete;

    // What happened to one source file. Fields a case does not use keep
    // their defaults, so equal outcomes compare equal.
    struct Outcome {
        enum class Kind { imported, importedMany, alreadyImported, unreadable, alreadyOstrel, unrecognized, noSpeech };
        Kind kind = Kind::unrecognized;
        // imported and alreadyImported: the one file; importedMany: the files
        // written in this run, in meeting order.
        std::vector<std::string> destinations;
        std::optional<TranscriptImport::Format> format; // imported, importedMany
        int64_t turns = 0;                              // imported, importedMany (all meetings)
        std::string reason;                             // unreadable

        static Outcome imported(std::string destination, TranscriptImport::Format format, int64_t turns);
        static Outcome importedMany(std::vector<std::string> destinations, TranscriptImport::Format format,
                                    int64_t turns);
        static Outcome alreadyImported(std::string destination);
        static Outcome unreadable(std::string reason);
        static Outcome alreadyOstrel();
        static Outcome unrecognized();
        static Outcome noSpeech();

        // The single destination of imported and alreadyImported; "" otherwise.
        std::string destination() const;
        bool operator==(const Outcome&) const = default;
    };

    struct FileOutcome {
        std::string source; // as given, or as the folder walk found it
        Outcome outcome;
        bool operator==(const FileOutcome&) const = default;
    };

    // Lower-case extensions without the dot that a folder import takes.
    static const std::set<std::string>& candidateExtensions();

    // Converts one file into `destinationFolder`, created when missing.
    // Never throws: every failure is an outcome. Like importFolder, it first
    // removes what killed runs left in the destination folder (transcript
    // temporaries only), unless a live run still writes there. A link given
    // as `source` is read through: the user named it.
    static FileOutcome importFile(const std::string& source, const std::string& destinationFolder,
                                  const platform::FileManager& fileManager = platform::files());

    // Every candidate file below `folder` (hidden entries, and the memory
    // folder and ".ostrel" inside it, left out), in code-point order of the
    // whole paths, into `destinationFolder` or, when absent, into `folder`
    // itself. `folder` is the one the kernel finds (a ".." after a link
    // climbs from the link's target), held open: each source is read from
    // it with no link followed on the way, so a folder swapped for a link
    // after the walk is `unreadable`, never read outside. A link among them
    // is read only when its target lies inside `folder`; one that leads out
    // is `unreadable` and nothing of its target is read. A folder that
    // cannot be opened, or a sub-folder the walk cannot open, is one
    // `unreadable` outcome with the system's reason. New files
    // are published in steps of about a second of work each; when
    // platform::interrupted() (a caller's InterruptionGuard saw a signal) the run stops
    // between sources, drops the step in progress and its temporaries, and
    // the outcomes end before the first source that waited for that step
    // (sources settled without it, such as unreadable ones, keep theirs).
    static std::vector<FileOutcome> importFolder(const std::string& folder,
                                                 const std::optional<std::string>& destinationFolder,
                                                 const std::string& memoryFolderName,
                                                 const platform::FileManager& fileManager = platform::files());

    // The destination of the source's single meeting: free, or the source's
    // earlier import. nullopt when the first name and all 49 numbered names
    // are taken. Nothing is written.
    static std::optional<std::string> destinationURL(const std::string& source, const std::string& destinationFolder,
                                                     const platform::FileManager& fileManager = platform::files());
    // The same for meeting `index` (1-based) of `count`.
    static std::optional<std::string> destinationURL(const std::string& source, const std::string& destinationFolder,
                                                     int64_t index, int64_t count,
                                                     const platform::FileManager& fileManager = platform::files());

    // True when the file's text holds "imported_from: ", the source's file
    // name and a line feed. Unreadable files name nothing.
    static bool namesThisSource(const std::string& file, const std::string& source,
                                const platform::FileManager& fileManager = platform::files());
    // The file's last modification as "yyyy-MM-dd" in the machine's zone.
    static std::optional<std::string> modifiedDay(const std::string& file,
                                                  const platform::FileManager& fileManager = platform::files());
};

} // namespace ostrel
