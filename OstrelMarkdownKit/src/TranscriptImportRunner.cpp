// The import runner: reads sources, recognises earlier imports by their
// "imported_from:" line, picks destination names that collide with nothing,
// converts, and publishes new files without ever replacing an existing one.
#include "OstrelMarkdownKit/TranscriptImportRunner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <unordered_map>

#include "OstrelPlatform/Interruption.h"
#include "OstrelPlatform/OpenFolder.h"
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
const char* const kTooLarge = "larger than the 64 MB a source may hold";
static_assert(platform::readBound::importSource == 64 * platform::readBound::mebibyte);
const char* const kNoFreeName = "no free destination name";
const char* const kAppearedMeanwhile = "the destination file appeared meanwhile";
const char* const kNameNotText = "the file name is not valid UTF-8";
const char* const kLinkLeadsOut = "a link to a file outside the imported folder";
// Every destination the runner writes has this extension.
constexpr std::string_view kTranscriptExtension = "md";
// New files gathered for this long make one step: each step costs one flush
// of the whole file system, which waits for every other program's unwritten
// data too, so a step is bounded by time rather than by a number of files.
constexpr auto kStepTime = std::chrono::seconds(1);

// A read's text without its byte-order mark; nullopt when it failed (then
// `tooLarge` is set when it was larger than its bound).
std::optional<std::string> textWithoutByteOrderMark(platform::FileRead read, bool* tooLarge) {
    if (tooLarge != nullptr) *tooLarge = read.tooLarge;
    if (!read.ok()) return std::nullopt;
    std::string_view withoutMark = text::dropByteOrderMark(read.contents);
    if (withoutMark.size() != read.contents.size()) return std::string(withoutMark);
    return std::move(read.contents);
}

// A whole file as UTF-8 text without its byte-order mark; nullopt when it
// cannot be read, is larger than `bound` (then `tooLarge` is set) or is not
// valid UTF-8.
std::optional<std::string> readText(const std::string& file, const platform::FileManager& fileManager,
                                    size_t bound = platform::readBound::transcript, bool* tooLarge = nullptr) {
    return textWithoutByteOrderMark(fileManager.readUTF8(file, bound), tooLarge);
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

// A destination: free, or holding an earlier import of the source. An
// earlier import that is still a pending file of the run's current step
// (`pending`, its index in the batch) proves nothing until that file is
// published: the step's publication settles it.
struct Choice {
    std::string path;
    bool earlierImport = false;
    std::optional<size_t> pending;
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

// One meeting's destination within a source's import: a file staged in the
// current step, or an earlier import (on disk, or pending in the step).
struct Slot {
    std::string path;
    bool written = false;
    std::optional<size_t> file; // the staged file it is or relies on
};

// A source whose outcome waits for its step's publication.
struct Deferred {
    size_t owner = 0;
    bool single = true;
    TranscriptImport::Format format = TranscriptImport::Format::webVTT;
    int64_t turns = 0;
    std::vector<Slot> slots;
};

// One run of the runner: the time zone read once, and the new files written
// in steps of about a second of work each, each one batch (all data, one
// flush, then the names), so that an interruption loses at most the step it
// falls in, and every file of a finished step stands under its name.
class ImportRun {
public:
    explicit ImportRun(const platform::FileManager& fileManager) : fileManager_(fileManager) {}

    const platform::FileManager& files() const { return fileManager_; }
    // Read at the first conversion, then kept for the run.
    const platform::Calendar& calendar() {
        if (!calendar_) calendar_.emplace(platform::Calendar::current());
        return *calendar_;
    }

    // A name that the step will publish is taken; when it would be this
    // source's own (two sources of one file name) and `pendingProves`, it is
    // an earlier import that the publication must confirm. Every name is
    // asked for an earlier import before the first free one is taken: the
    // user may have removed the file that pushed it to a numbered name.
    std::optional<Choice> choose(const std::string& source, const std::string& folder, const NameRule& rule,
                                 bool pendingProves = true) const {
        const std::string sourcePath = normalizedPath(source);
        const std::string line = importedFromLine(source);
        std::optional<Choice> firstFree;
        for (int k = 1; k <= kLastNumberedName; ++k) {
            std::string candidate = path::join(folder, rule.name(k));
            if (normalizedPath(candidate) == sourcePath) continue;
            if (auto pending = pendingIndex_.find(candidate); pending != pendingIndex_.end()) {
                if (!pendingProves) continue;
                std::optional<std::string> staged = readText(staged_->temporary(pending->second), fileManager_);
                if (staged && containsCanonically(*staged, line)) return Choice{candidate, true, pending->second};
                continue;
            }
            // A dangling link is an item too: writing there would replace it.
            if (!fileManager_.isSymlink(candidate) && !fileManager_.exists(candidate)) {
                if (!firstFree) firstFree = Choice{std::move(candidate), false, std::nullopt};
                continue;
            }
            std::optional<std::string> existing = readText(candidate, fileManager_);
            if (existing && containsCanonically(*existing, line)) return Choice{candidate, true, std::nullopt};
        }
        return firstFree;
    }

    // Creates the folder and stages the file of `rule`'s name at
    // `destination` for the source numbered `owner`; the reason when that fails.
    std::optional<std::string> write(const std::string& source, const std::string& folder, const NameRule& rule,
                                     const std::string& destination, const std::string& markdown, size_t owner) {
        // A folder that another program held past the writer's wait is asked
        // once more without waiting: the rest of the run must not wait that
        // long again for each file, and a holder that has let go lets it on.
        if (auto held = heldFolders_.find(folder); held != heldFolders_.end()) {
            if (!platform::FolderLock::tryShared(folder).isHeld()) return held->second;
            heldFolders_.erase(held);
        }
        try {
            if (std::find(createdFolders_.begin(), createdFolders_.end(), folder) == createdFolders_.end()) {
                fileManager_.createDirectories(folder);
                createdFolders_.push_back(folder);
            }
            if (!staged_) {
                staged_.emplace(fileManager_);
                stepStart_ = std::chrono::steady_clock::now();
            }
            size_t index = staged_->stage(destination, markdown);
            pendingIndex_[destination] = index;
            stagedFiles_.push_back(StagedFile{owner, source, folder, rule, std::nullopt, std::nullopt, std::nullopt});
        } catch (const platform::FileError& error) {
            if (error.code == EWOULDBLOCK) heldFolders_.emplace(folder, error.what());
            return std::string(error.what());
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
        return std::nullopt;
    }

    // The index of the file that write() staged last.
    size_t lastStaged() const { return stagedFiles_.size() - 1; }

    // Keeps a source's outcome open until the step is published.
    void defer(Deferred deferred) { deferred_.push_back(std::move(deferred)); }

    // Whether the step has gathered its files for as long as one step may.
    bool stepIsFull() const { return staged_ && std::chrono::steady_clock::now() - stepStart_ >= kStepTime; }

    // Removes what killed runs left in a folder this run may write into, at
    // the start of every run, one with nothing left to write included: a run
    // that finds everything imported is the one a user repeats. A live run's
    // temporaries stay (StagedWrites::removeAbandoned), and so does every
    // name that is not a temporary of a transcript (".md"): a user's hidden
    // file that merely looks like one is the user's.
    void removeAbandoned(const std::string& folder) const {
        try {
            if (fileManager_.isDirectory(folder))
                platform::StagedWrites::removeAbandoned(folder, kTranscriptExtension, fileManager_);
        } catch (const std::exception&) {
            // Leftovers cost space, not correctness: the import goes on.
        }
    }

    // Publishes the step and settles the outcomes that waited for it. A file
    // whose name went to another file meanwhile is the source's earlier
    // import when that file names the source, and otherwise takes the next
    // free name; a source whose file failed, or whose earlier import was a
    // pending file that was never published, fails with that file's reason,
    // its later files are dropped and its earlier ones stay.
    void finishStep(std::vector<FileOutcome>& outcomes) {
        if (staged_) {
            using Status = platform::StagedWrites::Published::Status;
            std::vector<platform::StagedWrites::Published> results = staged_->publish(
                [&](size_t index, const auto& sofar) {
                    StagedFile& file = stagedFiles_[index];
                    if (index > 0 && stagedFiles_[index - 1].owner == file.owner) {
                        if (std::optional<std::string> reason = failureOf(index - 1, sofar)) {
                            file.reason = std::move(reason);
                            return false;
                        }
                    }
                    return true;
                },
                [&](size_t index) -> std::optional<std::string> {
                    StagedFile& file = stagedFiles_[index];
                    pendingIndex_.erase(staged_->destination(index));
                    std::optional<Choice> choice = choose(file.source, file.folder, file.rule, false);
                    if (!choice) {
                        file.reason = kNoFreeName;
                        return std::nullopt;
                    }
                    if (choice->earlierImport) {
                        file.foundAt = choice->path;
                        return std::nullopt;
                    }
                    pendingIndex_[choice->path] = index;
                    return choice->path;
                });
            for (size_t i = 0; i < results.size(); ++i) {
                if (results[i].status == Status::published)
                    stagedFiles_[i].at = staged_->destination(i);
                else if (stagedFiles_[i].foundAt)
                    stagedFiles_[i].at = stagedFiles_[i].foundAt;
                else if (!stagedFiles_[i].reason)
                    stagedFiles_[i].reason = failureOf(i, results);
            }
        }
        for (Deferred& deferred : deferred_) outcomes[deferred.owner].outcome = settle(deferred);
        clearStep();
    }

    // Gives up the step: nothing of it is published, its temporaries go, and
    // the outcomes end before the first source that waited for it.
    void abandonStep(std::vector<FileOutcome>& outcomes) {
        if (!deferred_.empty()) outcomes.resize(deferred_.front().owner);
        clearStep();
    }

private:
    struct StagedFile {
        size_t owner; // the source's number in the run
        std::string source;
        std::string folder;
        NameRule rule;
        std::optional<std::string> foundAt; // its name went to a file naming the source
        std::optional<std::string> at;      // where it stands once the step is published
        std::optional<std::string> reason;  // why it stands nowhere
    };

    // Why the staged file stands nowhere after its rename was tried (or
    // skipped); nullopt when it stands under a name.
    std::optional<std::string> failureOf(size_t index,
                                         const std::vector<platform::StagedWrites::Published>& results) const {
        using Status = platform::StagedWrites::Published::Status;
        const StagedFile& file = stagedFiles_[index];
        if (file.reason) return file.reason;
        if (results[index].status == Status::published || file.foundAt) return std::nullopt;
        if (results[index].status == Status::failed) return results[index].reason;
        return std::string(kAppearedMeanwhile);
    }

    Outcome settle(const Deferred& deferred) const {
        std::vector<std::string> written;
        std::vector<std::string> found;
        for (const Slot& slot : deferred.slots) {
            if (!slot.file) {
                found.push_back(slot.path);
                continue;
            }
            const StagedFile& file = stagedFiles_[*slot.file];
            if (!file.at) return Outcome::unreadable(file.reason.value_or(kAppearedMeanwhile));
            const bool ours = slot.written && !file.foundAt;
            (ours ? written : found).push_back(*file.at);
        }
        if (deferred.single) {
            if (written.empty()) return Outcome::alreadyImported(found.front());
            return Outcome::imported(written.front(), deferred.format, deferred.turns);
        }
        if (written.empty() && !found.empty()) return Outcome::alreadyImported(found.front());
        return Outcome::importedMany(std::move(written), deferred.format, deferred.turns);
    }

    void clearStep() {
        staged_.reset();
        pendingIndex_.clear();
        stagedFiles_.clear();
        deferred_.clear();
    }

    const platform::FileManager& fileManager_;
    std::optional<platform::Calendar> calendar_;
    std::optional<platform::StagedWrites> staged_;
    std::chrono::steady_clock::time_point stepStart_;
    std::unordered_map<std::string, size_t> pendingIndex_;
    std::vector<StagedFile> stagedFiles_; // per staged file
    std::vector<Deferred> deferred_;
    std::vector<std::string> createdFolders_;
    std::unordered_map<std::string, std::string> heldFolders_; // why nothing can be staged there
};

// Where a source's text comes from. A file the user names is read through
// any link (`below` unset); a file a folder walk found is read from the
// imported folder's descriptor with no link followed on the way, so a
// folder swapped for a link after the walk is refused, and a link it found
// is read the same way through its target, which was checked to lie inside
// the imported folder.
struct SourceText {
    std::string from; // relative to `below` when set
    const platform::OpenFolder* below = nullptr;
};

std::optional<std::string> readSource(const SourceText& reading, const platform::FileManager& fileManager,
                                      bool* tooLarge) {
    // The file manager reads only what the user named; a walk's find is read
    // from the folder it was found in.
    if (reading.below == nullptr)
        return readText(reading.from, fileManager, platform::readBound::importSource, tooLarge);
    return textWithoutByteOrderMark(reading.below->readUTF8(reading.from, platform::readBound::importSource), tooLarge);
}

std::string describeError(int code) { return std::error_code(code, std::generic_category()).message(); }

// Converts one source within the run; `owner` numbers it among the run's
// outcomes. An outcome that depends on the step's publication is deferred
// to the run, and what this returns for it is replaced when the step ends.
Outcome importInto(ImportRun& run, const std::string& source, const SourceText& reading,
                   const std::string& destinationFolder, size_t owner) {
    const platform::FileManager& fileManager = run.files();
    try {
        // The name goes into the transcript and the report: it must be text.
        if (!text::isValidUTF8(path::lastComponent(source))) return Outcome::unreadable(kNameNotText);
        bool tooLarge = false;
        std::optional<std::string> sourceText = readSource(reading, fileManager, &tooLarge);
        if (!sourceText) return Outcome::unreadable(tooLarge ? kTooLarge : kNotReadable);

        Deferred deferred;
        deferred.owner = owner;
        const NameRule rule = singleRule(source);
        std::optional<Choice> single = run.choose(source, destinationFolder, rule);
        if (single && single->earlierImport) {
            if (!single->pending) return Outcome::alreadyImported(single->path);
            deferred.slots.push_back(Slot{single->path, false, single->pending});
            run.defer(std::move(deferred));
            return Outcome::alreadyImported(single->path);
        }

        std::vector<TranscriptImport::Result> results;
        try {
            results = TranscriptImport::convertAll(*sourceText, path::lastComponent(source),
                                                   dayOf(source, fileManager, run.calendar()));
        } catch (const TranscriptImport::Failure& failure) {
            return failureOutcome(failure.kind);
        }
        deferred.format = results.front().format;
        for (const auto& result : results) deferred.turns += result.turnCount;

        if (results.size() == 1) {
            if (!single) return Outcome::unreadable(kNoFreeName);
            if (auto failed =
                    run.write(source, destinationFolder, rule, single->path, results.front().markdown, owner)) {
                return Outcome::unreadable(*failed);
            }
            deferred.slots.push_back(Slot{single->path, true, run.lastStaged()});
            run.defer(std::move(deferred));
            return Outcome::imported(single->path, results.front().format, results.front().turnCount);
        }

        deferred.single = false;
        const int64_t count = static_cast<int64_t>(results.size());
        bool waits = false;
        for (int64_t i = 1; i <= count; ++i) {
            const auto& result = results[static_cast<size_t>(i - 1)];
            const NameRule meeting = meetingRule(source, i, count);
            std::optional<Choice> choice = run.choose(source, destinationFolder, meeting);
            if (!choice) return Outcome::unreadable(kNoFreeName);
            if (choice->earlierImport) {
                deferred.slots.push_back(Slot{choice->path, false, choice->pending});
                waits = waits || choice->pending.has_value();
                continue;
            }
            if (auto failed = run.write(source, destinationFolder, meeting, choice->path, result.markdown, owner)) {
                return Outcome::unreadable(*failed);
            }
            deferred.slots.push_back(Slot{choice->path, true, run.lastStaged()});
            waits = true;
        }
        if (!waits) return Outcome::alreadyImported(deferred.slots.front().path);
        run.defer(std::move(deferred));
        return Outcome::importedMany({}, results.front().format, 0);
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
    run.removeAbandoned(destinationFolder);
    std::vector<FileOutcome> outcomes;
    outcomes.push_back(FileOutcome{source, importInto(run, source, SourceText{source}, destinationFolder, 0)});
    run.finishStep(outcomes);
    return std::move(outcomes.front());
}

std::vector<FileOutcome> TranscriptImportRunner::importFolder(const std::string& folder,
                                                              const std::optional<std::string>& destinationFolder,
                                                              const std::string& memoryFolderName,
                                                              const platform::FileManager& fileManager) {
    // The folder the kernel finds: a ".." after a linked folder climbs out
    // of the link's target, not back to where the link lies. It is held
    // open for the whole run, and every source is read from it.
    const std::string root = path::resolvingParentSteps(path::absolute(folder));
    const std::string destination = destinationFolder ? *destinationFolder : root;
    const platform::OpenFolder held = platform::OpenFolder::open(root);
    if (!held.isOpen()) return {FileOutcome{root, Outcome::unreadable(describeError(held.error()))}};
    const std::string memoryPiece = "/" + memoryFolderName + "/";

    // Each source with its sort key: code-point order of the NFC form, which
    // for UTF-8 is byte order. A path that is not UTF-8 sorts by its
    // repaired form, as the report shows it.
    struct Source {
        std::string key;
        std::string path;
        std::string relative; // below the imported folder
        bool isSymlink = false;
        std::optional<std::string> why; // a folder the walk could not open
    };
    std::vector<Source> sources;
    // The engine's own folders are told by the path below the imported
    // folder: a folder of that name above it is the user's.
    auto engineOwned = [&](const std::string& relative, bool isFolder) {
        const std::string below = "/" + relative + (isFolder ? "/" : "");
        return below.find(memoryPiece) != std::string::npos || below.find("/.ostrel/") != std::string::npos;
    };
    auto keyOf = [](const std::string& entryPath) {
        return text::nfc(text::isValidUTF8(entryPath) ? entryPath : text::repairUTF8(entryPath));
    };
    platform::walkEach(
        held,
        [&](const platform::WalkVisit& at) {
            const platform::WalkEntry& entry = at.entry;
            if (candidateExtensions().count(text::lowercased(path::extension(entry.path))) == 0) return;
            std::string relative = held.relativeOf(entry.path).value_or(path::lastComponent(entry.path));
            if (engineOwned(relative, false)) return;
            sources.push_back(Source{keyOf(entry.path), entry.path, std::move(relative), entry.isSymlink, {}});
        },
        [&](const std::string& entryPath, int error) {
            std::string relative = held.relativeOf(entryPath).value_or(path::lastComponent(entryPath));
            if (engineOwned(relative, true)) return;
            sources.push_back(Source{keyOf(entryPath), entryPath, std::move(relative), false, describeError(error)});
        });
    std::stable_sort(sources.begin(), sources.end(), [](const auto& a, const auto& b) { return a.key < b.key; });

    // A link the walk found is read only when its target lies inside the
    // imported folder, as the answer and the MCP scans read theirs: a link
    // to a file elsewhere (a key, a config file) must not become a
    // transcript that they then serve. The target is read from the folder's
    // resolved form, opened once with no link followed.
    const std::string realRoot = path::resolvingSymlinks(root);
    std::optional<platform::OpenFolder> realHeld;
    auto readingOf = [&](const Source& source) -> std::optional<SourceText> {
        if (!source.isSymlink) return SourceText{source.relative, &held};
        const std::string target = path::resolvingSymlinks(source.path);
        if (!realHeld) realHeld.emplace(platform::OpenFolder::openNoLinks(realRoot));
        std::optional<std::string> relative = realHeld->relativeOf(target);
        if (!relative) return std::nullopt;
        return SourceText{std::move(*relative), &*realHeld};
    };

    // An interruption (SIGINT, SIGTERM, SIGHUP under the caller's guard) ends the
    // run between sources: the step in progress is dropped with its
    // temporaries, the finished steps stay, and the outcomes end there.
    ImportRun run(fileManager);
    run.removeAbandoned(destination);
    std::vector<FileOutcome> outcomes;
    outcomes.reserve(sources.size());
    for (const auto& source : sources) {
        if (platform::interrupted()) break;
        if (source.why) {
            outcomes.push_back(FileOutcome{source.path, Outcome::unreadable(*source.why)});
            continue;
        }
        std::optional<SourceText> reading = readingOf(source);
        outcomes.push_back(
            FileOutcome{source.path, reading ? importInto(run, source.path, *reading, destination, outcomes.size())
                                             : Outcome::unreadable(kLinkLeadsOut)});
        if (run.stepIsFull() && !platform::interrupted()) run.finishStep(outcomes);
    }
    if (platform::interrupted()) {
        run.abandonStep(outcomes);
    } else {
        run.finishStep(outcomes);
    }
    return outcomes;
}

} // namespace ostrel
