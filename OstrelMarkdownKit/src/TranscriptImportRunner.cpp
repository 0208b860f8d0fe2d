// The import runner: reads sources, recognises earlier imports by their
// "imported_from:" line, picks destination names that collide with nothing,
// converts, and publishes new files without ever replacing an existing one.
#include "OstrelMarkdownKit/TranscriptImportRunner.h"

#include <algorithm>
#include <cstdio>
#include <typeinfo>
#include <unordered_map>

#include <sys/stat.h>

#include "OstrelPlatform/Paths.h"
#include "OstrelPlatform/StagedWrites.h"
#include "OstrelPlatform/Text.h"
#include "OstrelPlatform/Time.h"
#include "TranscriptImport_internal.h"

namespace ostrel {

namespace text = platform::text;
namespace path = platform::path;
using Outcome = TranscriptImportRunner::Outcome;
using FileOutcome = TranscriptImportRunner::FileOutcome;

// ---- Outcome ---------------------------------------------------------------------------------

Outcome Outcome::imported(std::string destination, TranscriptImport::Format format, int64_t turns) {
    Outcome o;
    o.kind = Kind::imported;
    o.destinations.push_back(std::move(destination));
    o.format = format;
    o.turns = turns;
    return o;
}

Outcome Outcome::importedMany(std::vector<std::string> destinations, TranscriptImport::Format format, int64_t turns) {
    Outcome o;
    o.kind = Kind::importedMany;
    o.destinations = std::move(destinations);
    o.format = format;
    o.turns = turns;
    return o;
}

Outcome Outcome::alreadyImported(std::string destination) {
    Outcome o;
    o.kind = Kind::alreadyImported;
    o.destinations.push_back(std::move(destination));
    return o;
}

Outcome Outcome::unreadable(std::string reason) {
    Outcome o;
    o.kind = Kind::unreadable;
    o.reason = std::move(reason);
    return o;
}

Outcome Outcome::alreadyOstrel() {
    Outcome o;
    o.kind = Kind::alreadyOstrel;
    return o;
}

Outcome Outcome::unrecognized() {
    Outcome o;
    o.kind = Kind::unrecognized;
    return o;
}

Outcome Outcome::noSpeech() {
    Outcome o;
    o.kind = Kind::noSpeech;
    return o;
}

std::string Outcome::destination() const {
    if ((kind == Kind::imported || kind == Kind::alreadyImported) && !destinations.empty()) return destinations.front();
    return "";
}

// ---- Helpers -----------------------------------------------------------------------------------

namespace {

constexpr int kLastNumberedName = 50;
const char* const kNotReadable = "not readable as text";
const char* const kNoFreeName = "no free destination name";
const char* const kAppearedMeanwhile = "the destination file appeared meanwhile";

// A whole file as UTF-8 text without its byte-order mark; nullopt when it
// cannot be read or is not valid UTF-8.
std::optional<std::string> readText(const std::string& file, const platform::FileManager& fileManager) {
    platform::FileRead read = fileManager.readUTF8(file);
    if (!read.ok()) return std::nullopt;
    std::string_view withoutMark = text::dropByteOrderMark(read.contents);
    if (withoutMark.size() != read.contents.size()) return std::string(withoutMark);
    return std::move(read.contents);
}

// A substring search in which canonically equivalent sequences are equal.
bool containsCanonically(std::string_view haystack, std::string_view needle) {
    if (haystack.find(needle) != std::string_view::npos) return true;
    if (platform::text::isASCII(haystack) && platform::text::isASCII(needle)) return false;
    return text::nfc(haystack).find(text::nfc(needle)) != std::string::npos;
}

// The line render wrote for this source; the name is written as one line.
std::string importedFromLine(const std::string& source) {
    return "imported_from: " + import_detail::singleLine(path::lastComponent(source)) + "\n";
}

struct NameRule {
    std::string first;
    std::string stem;
    std::string numberedPrefix; // before k
    std::string numberedSuffix; // after k
    std::string name(int k) const {
        if (k == 1) return first;
        return stem + numberedPrefix + std::to_string(k) + numberedSuffix;
    }
};

NameRule singleRule(const std::string& source) {
    std::string name = path::lastComponent(source);
    std::string stem = path::deletingExtension(name);
    std::string ext = text::lowercased(path::extension(name));
    bool markdown = ext == "md" || ext == "markdown";
    return NameRule{stem + (markdown ? " (imported).md" : ".md"), stem, " (imported ", ").md"};
}

NameRule meetingRule(const std::string& source, int64_t index, int64_t count) {
    std::string stem = path::deletingExtension(path::lastComponent(source));
    std::string part = " (" + std::to_string(index) + " of " + std::to_string(count) + ")";
    return NameRule{stem + part + ".md", stem, part + " (", ").md"};
}

struct Choice {
    std::string path;
    bool earlierImport = false;
};

std::string normalizedPath(const std::string& p) { return path::standardized(path::absolute(p)); }
Outcome failureOutcome(TranscriptImport::Failure::Kind kind) {
    switch (kind) {
        case TranscriptImport::Failure::Kind::unrecognizedFormat: return Outcome::unrecognized();
        case TranscriptImport::Failure::Kind::noSpeech: return Outcome::noSpeech();
        case TranscriptImport::Failure::Kind::alreadyOstrel: return Outcome::alreadyOstrel();
    }
    return Outcome::unrecognized();
}

std::optional<std::string> dayOf(const std::string& file, const platform::FileManager& fileManager,
                                 const platform::Calendar& calendar) {
    std::optional<platform::Instant> modified = fileManager.modificationDate(file);
    if (!modified) return std::nullopt;
    platform::DateComponents parts = calendar.components(*modified);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", parts.year, parts.month, parts.day);
    return std::string(buffer);
}

// One run of the runner: the time zone read once, and the new files written
// as one batch. Through the plain file manager every file's data is staged
// first and published by finish(); a manager that a caller derived (to watch
// or refuse writes) gets each write as it comes, through its own operation.
class ImportRun {
public:
    explicit ImportRun(const platform::FileManager& fileManager)
        : fileManager_(fileManager), batched_(typeid(fileManager) == typeid(platform::FileManager)) {}

    const platform::FileManager& files() const { return fileManager_; }
    // Read at the first conversion, then kept for the run.
    const platform::Calendar& calendar() {
        if (!calendar_) calendar_.emplace(platform::Calendar::current());
        return *calendar_;
    }

    std::optional<Choice> choose(const std::string& source, const std::string& folder, const NameRule& rule) const {
        const std::string sourcePath = normalizedPath(source);
        const std::string line = importedFromLine(source);
        for (int k = 1; k <= kLastNumberedName; ++k) {
            std::string candidate = path::join(folder, rule.name(k));
            if (normalizedPath(candidate) == sourcePath) continue;
            // A name this batch will publish is taken, unless it is this
            // source's own (two sources of one file name).
            if (auto pending = pendingIndex_.find(candidate); pending != pendingIndex_.end()) {
                std::optional<std::string> staged = readText(staged_->temporary(pending->second), fileManager_);
                if (staged && containsCanonically(*staged, line)) return Choice{candidate, true};
                continue;
            }
            // A dangling link is an item too: writing there would replace it.
            if (!holdsItem(candidate)) return Choice{candidate, false};
            std::optional<std::string> existing = readText(candidate, fileManager_);
            if (existing && containsCanonically(*existing, line)) return Choice{candidate, true};
        }
        return std::nullopt;
    }

    // Creates the folder and writes (or stages) the file for the source
    // numbered `owner`; the reason when that fails.
    std::optional<std::string> write(const std::string& folder, const std::string& destination,
                                     const std::string& markdown, size_t owner) {
        try {
            if (std::find(createdFolders_.begin(), createdFolders_.end(), folder) == createdFolders_.end()) {
                fileManager_.createDirectories(folder);
                createdFolders_.push_back(folder);
            }
            if (!batched_) {
                if (!fileManager_.writeAtomicallyNoReplace(destination, markdown)) {
                    return std::string(kAppearedMeanwhile);
                }
                return std::nullopt;
            }
            if (!staged_) staged_.emplace();
            size_t index = staged_->stage(destination, markdown);
            pendingIndex_[destination] = index;
            owners_.push_back(owner);
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
        return std::nullopt;
    }

    // Publishes the batch and turns the outcome of each source whose file
    // lost a race, or failed, into that failure; its later files are dropped
    // and its earlier ones stay, as when writing one by one.
    void finish(std::vector<FileOutcome>& outcomes) {
        if (!staged_) return;
        std::vector<bool> failed(outcomes.size(), false);
        std::vector<platform::StagedWrites::Published> results =
            staged_->publish([&](size_t index, const auto&) { return !failed[owners_[index]]; });
        using Status = platform::StagedWrites::Published::Status;
        for (size_t i = 0; i < results.size(); ++i) {
            const size_t owner = owners_[i];
            if (failed[owner]) continue;
            if (results[i].status == Status::existed) {
                failed[owner] = true;
                outcomes[owner].outcome = Outcome::unreadable(kAppearedMeanwhile);
            } else if (results[i].status == Status::failed) {
                failed[owner] = true;
                outcomes[owner].outcome = Outcome::unreadable(results[i].reason);
            }
        }
        staged_.reset();
        pendingIndex_.clear();
        owners_.clear();
    }

private:
    // Whether anything, a dangling link included, holds the name. The plain
    // manager's two tests (the item, then the link) are one lstat.
    bool holdsItem(const std::string& candidate) const {
        if (batched_) {
            struct stat st {};
            return ::lstat(candidate.c_str(), &st) == 0;
        }
        return fileManager_.exists(candidate) || fileManager_.isSymlink(candidate);
    }

    const platform::FileManager& fileManager_;
    std::optional<platform::Calendar> calendar_;
    const bool batched_;
    std::optional<platform::StagedWrites> staged_;
    std::unordered_map<std::string, size_t> pendingIndex_;
    std::vector<size_t> owners_; // per staged file, the source's number in the run
    std::vector<std::string> createdFolders_;
};

// Converts one source within the run; `owner` numbers it among the run's outcomes.
Outcome importInto(ImportRun& run, const std::string& source, const std::string& destinationFolder, size_t owner) {
    const platform::FileManager& fileManager = run.files();
    try {
        std::optional<std::string> sourceText = readText(source, fileManager);
        if (!sourceText) return Outcome::unreadable(kNotReadable);

        std::optional<Choice> single = run.choose(source, destinationFolder, singleRule(source));
        if (single && single->earlierImport) return Outcome::alreadyImported(single->path);

        std::vector<TranscriptImport::Result> results;
        try {
            results = TranscriptImport::convertAll(*sourceText, path::lastComponent(source),
                                                   dayOf(source, fileManager, run.calendar()));
        } catch (const TranscriptImport::Failure& failure) {
            return failureOutcome(failure.kind);
        }

        if (results.size() == 1) {
            if (!single) return Outcome::unreadable(kNoFreeName);
            if (auto failed = run.write(destinationFolder, single->path, results.front().markdown, owner)) {
                return Outcome::unreadable(*failed);
            }
            return Outcome::imported(single->path, results.front().format, results.front().turnCount);
        }

        const int64_t count = static_cast<int64_t>(results.size());
        std::vector<std::string> written;
        std::vector<std::string> found;
        int64_t turns = 0;
        for (const auto& result : results) turns += result.turnCount;
        for (int64_t i = 1; i <= count; ++i) {
            const auto& result = results[static_cast<size_t>(i - 1)];
            std::optional<Choice> choice = run.choose(source, destinationFolder, meetingRule(source, i, count));
            if (!choice) return Outcome::unreadable(kNoFreeName);
            if (choice->earlierImport) {
                found.push_back(choice->path);
                continue;
            }
            if (auto failed = run.write(destinationFolder, choice->path, result.markdown, owner)) {
                return Outcome::unreadable(*failed);
            }
            written.push_back(choice->path);
        }
        if (written.empty() && !found.empty()) return Outcome::alreadyImported(found.front());
        return Outcome::importedMany(std::move(written), results.front().format, turns);
    } catch (const std::exception& error) {
        return Outcome::unreadable(error.what());
    }
}

} // namespace

// ---- Operations -------------------------------------------------------------------------------

const std::set<std::string>& TranscriptImportRunner::candidateExtensions() {
    static const std::set<std::string> extensions = {"vtt", "srt", "txt", "md", "markdown", "json", "csv"};
    return extensions;
}

bool TranscriptImportRunner::namesThisSource(const std::string& file, const std::string& source,
                                             const platform::FileManager& fileManager) {
    std::optional<std::string> existing = readText(file, fileManager);
    return existing && containsCanonically(*existing, importedFromLine(source));
}

std::optional<std::string> TranscriptImportRunner::modifiedDay(const std::string& file,
                                                               const platform::FileManager& fileManager) {
    return dayOf(file, fileManager, platform::Calendar::current());
}

std::optional<std::string> TranscriptImportRunner::destinationURL(const std::string& source,
                                                                  const std::string& destinationFolder,
                                                                  const platform::FileManager& fileManager) {
    auto choice = ImportRun(fileManager).choose(source, destinationFolder, singleRule(source));
    if (!choice) return std::nullopt;
    return choice->path;
}

std::optional<std::string> TranscriptImportRunner::destinationURL(const std::string& source,
                                                                  const std::string& destinationFolder, int64_t index,
                                                                  int64_t count,
                                                                  const platform::FileManager& fileManager) {
    auto choice = ImportRun(fileManager).choose(source, destinationFolder, meetingRule(source, index, count));
    if (!choice) return std::nullopt;
    return choice->path;
}

FileOutcome TranscriptImportRunner::importFile(const std::string& source, const std::string& destinationFolder,
                                               const platform::FileManager& fileManager) {
    ImportRun run(fileManager);
    std::vector<FileOutcome> outcomes;
    outcomes.push_back(FileOutcome{source, importInto(run, source, destinationFolder, 0)});
    run.finish(outcomes);
    return std::move(outcomes.front());
}

std::vector<FileOutcome> TranscriptImportRunner::importFolder(const std::string& folder,
                                                              const std::optional<std::string>& destinationFolder,
                                                              const std::string& memoryFolderName,
                                                              const platform::FileManager& fileManager) {
    const std::string root = path::standardized(path::absolute(folder));
    const std::string destination = destinationFolder ? *destinationFolder : root;
    const std::string memoryPiece = "/" + memoryFolderName + "/";

    // Each source with its sort key: code-point order of the NFC form, which
    // for UTF-8 is byte order.
    std::vector<std::pair<std::string, std::string>> sources;
    for (const platform::WalkEntry& entry : fileManager.walk(root)) {
        // A name that is not UTF-8 could not be reported or written into a transcript.
        if (!text::isValidUTF8(entry.path)) continue;
        if (candidateExtensions().count(text::lowercased(path::extension(entry.path))) == 0) continue;
        if (entry.path.find(memoryPiece) != std::string::npos) continue;
        if (entry.path.find("/.ostrel/") != std::string::npos) continue;
        sources.emplace_back(text::nfc(entry.path), entry.path);
    }
    std::stable_sort(sources.begin(), sources.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    // One batch for the whole run: all data first, one flush, then the names.
    ImportRun run(fileManager);
    std::vector<FileOutcome> outcomes;
    outcomes.reserve(sources.size());
    for (const auto& source : sources) {
        outcomes.push_back(FileOutcome{source.second, importInto(run, source.second, destination, outcomes.size())});
    }
    run.finish(outcomes);
    return outcomes;
}

} // namespace ostrel
