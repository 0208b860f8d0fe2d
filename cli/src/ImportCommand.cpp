// import: argument checks, the real or planned run, the report lines and
// the counting. After the checks nothing fails: every problem with a source
// is that source's outcome.
#include "OstrelCLI/ImportCommand.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "OstrelCLI/CLIError.h"
#include "OstrelCLI/Envelopes.h"
#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/Interruption.h"
#include "OstrelPlatform/Paths.h"
#include "OstrelPlatform/UTF8.h"

namespace ostrel {

using platform::ArgumentDefinition;
using platform::Json;
using platform::ParsedArguments;
using Kind = TranscriptImportRunner::Outcome::Kind;
namespace path = platform::path;

namespace {

const char* const memoryFolderName = "Memory";

// The real file system with the dry run's writes kept in memory on top:
// what the runner would write is seen by its later steps (so two sources
// that want the same name are told apart as in a real run), and nothing
// reaches the disk.
class DryRunFileManager : public platform::FileManager {
public:
    explicit DryRunFileManager(const platform::FileManager& base) : base_(base) {}

    bool exists(const std::string& p) const override { return written_.count(key(p)) != 0 || base_.exists(p); }
    bool isDirectory(const std::string& p) const override {
        return written_.count(key(p)) == 0 && base_.isDirectory(p);
    }
    bool isRegularFile(const std::string& p) const override {
        return written_.count(key(p)) != 0 || base_.isRegularFile(p);
    }
    bool isSymlink(const std::string& p) const override { return written_.count(key(p)) == 0 && base_.isSymlink(p); }
    std::optional<platform::Instant> modificationDate(const std::string& p) const override {
        return base_.modificationDate(p);
    }
    // Makes nothing, but fails where the real run's folder creation would:
    // at an item on the way that is not a folder (such as a --folder that
    // names a file), so the dry run reports that source as the real run does.
    void createDirectories(const std::string& p) const override {
        if (isDirectory(p)) return;
        std::string prefix = path::isAbsolute(p) ? "/" : "";
        for (const auto& piece : path::components(p)) {
            prefix = path::join(prefix, piece);
            if ((exists(prefix) || isSymlink(prefix)) && !isDirectory(prefix)) {
                throw platform::FileError(p, ENOTDIR,
                                          "Could not create the folder '" + p +
                                              "': " + std::error_code(ENOTDIR, std::generic_category()).message());
            }
        }
    }
    std::vector<platform::WalkEntry> walk(const std::string& root) const override { return base_.walk(root); }
    std::vector<std::string> contentsOfDirectory(const std::string& p) const override {
        return base_.contentsOfDirectory(p);
    }
    platform::FileRead readBytes(const std::string& p, size_t bound) const override {
        if (auto found = written_.find(key(p)); found != written_.end()) return held(found->second, bound);
        return base_.readBytes(p, bound);
    }
    platform::FileRead readUTF8(const std::string& p, size_t bound) const override {
        if (auto found = written_.find(key(p)); found != written_.end()) return held(found->second, bound);
        return base_.readUTF8(p, bound);
    }
    void writeAtomically(const std::string& p, std::string_view data) const override {
        written_[key(p)] = std::string(data);
    }
    bool writeAtomicallyNoReplace(const std::string& p, std::string_view data) const override {
        if (exists(p) || base_.isSymlink(p)) return false;
        written_[key(p)] = std::string(data);
        return true;
    }
    // The runner's batch stays in memory, its temporaries included, under
    // the paths the batch opened its folders by.
    // A destination the real run could not write into is refused here too,
    // as the real run refuses it: the folder, or the nearest folder above
    // it that exists (where the real run would create it), must let this
    // user add a file.
    void writeStaged(const platform::StagingFolder& folder, std::string& name, const std::string& destination,
                     std::string_view data, unsigned) const override {
        std::string place = folder.path;
        while (!base_.exists(place) && place != path::deletingLastComponent(place) && !place.empty())
            place = path::deletingLastComponent(place);
        if (::faccessat(AT_FDCWD, place.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
            const int error = errno;
            throw platform::FileError(destination, error,
                                      "Could not write '" + destination +
                                          "': " + std::error_code(error, std::generic_category()).message());
        }
        char unique[16];
        std::snprintf(unique, sizeof unique, "%06u", ++staged_ % 1000000u);
        name.replace(name.size() - 6, 6, unique);
        written_[key(path::join(folder.path, name))] = std::string(data);
    }
    int flushFileSystem(const platform::StagingFolder&) const override { return 0; }
    int flushFile(const platform::StagingFolder&, const std::string&) const override { return 0; }
    int renameStaged(const platform::StagingFolder& folder, const std::string& from, const std::string& to,
                     bool replace) const override {
        auto staged = written_.find(key(path::join(folder.path, from)));
        if (staged == written_.end()) return ENOENT;
        const std::string target = path::join(folder.path, to);
        if (!replace && (exists(target) || base_.isSymlink(target))) return EEXIST;
        std::string data = std::move(staged->second);
        written_.erase(staged);
        written_[key(target)] = std::move(data);
        return 0;
    }
    void removeStaged(const platform::StagingFolder& folder, const std::string& name) const noexcept override {
        written_.erase(key(path::join(folder.path, name)));
    }
    void remove(const std::string& p) const override {
        throw platform::FileError(p, EROFS, "A dry run removes nothing: '" + p + "'");
    }
    void move(const std::string& from, const std::string&) const override {
        throw platform::FileError(from, EROFS, "A dry run moves nothing: '" + from + "'");
    }

private:
    static std::string key(const std::string& p) { return path::standardized(path::absolute(p)); }
    // A file this run wrote, read back under the same bound as one on disk.
    static platform::FileRead held(const std::string& contents, size_t bound) {
        platform::FileRead read;
        read.status = platform::FileRead::Status::unreadable;
        read.tooLarge = contents.size() > bound;
        if (read.tooLarge) return read;
        read.status = platform::FileRead::Status::ok;
        read.contents = contents;
        return read;
    }

    const platform::FileManager& base_;
    mutable std::map<std::string, std::string> written_;
    mutable unsigned staged_ = 0;
};

std::vector<TranscriptImportRunner::FileOutcome> collect(const std::string& source, bool isDirectory,
                                                         const std::optional<std::string>& folder,
                                                         const platform::FileManager& fileManager) {
    if (isDirectory) return TranscriptImportRunner::importFolder(source, folder, memoryFolderName, fileManager);
    std::string destination = folder ? *folder : path::deletingLastComponent(source);
    return {TranscriptImportRunner::importFile(source, destination, fileManager)};
}

const char* const folderOption = "folder";

// A name that is not UTF-8 is shown with its bad bytes repaired.
// A file's name as its report line shows it: one line, however it is named.
std::string nameOf(const std::string& file) { return printedField(path::lastComponent(file)); }

std::string formatLabel(const TranscriptImportRunner::Outcome& outcome) {
    return outcome.format ? TranscriptImport::label(*outcome.format) : std::string();
}

void runImport(const ParsedArguments& parsed, const CLIContext& context, CommandIO& io) {
    const std::string& argument = parsed.string("path");
    if (argument.empty() || (argument[0] != '/' && argument[0] != '~')) {
        throw CLIError::invalidInput("Pass an absolute path, got '" + argument + "'.",
                                     "For example: ostrel-cli import ~/Downloads/exports");
    }
    // Paths are looked up by the bytes given and shown repaired.
    // Each value as typed is the one the parser took at its place, never one
    // matched by its repaired text: another argument may repair alike.
    std::string source =
        CLIContext::fileURLPath(path::expandingTildeFull(givenString(parsed, io, "path").value_or(argument)));
    const platform::FileManager& fileManager = platform::files();
    if (!fileManager.exists(source)) {
        throw CLIError::invalidInput("Not found: '" + platform::text::repairUTF8(source) + "'.",
                                     "Check the path to the export.");
    }
    bool isDirectory = fileManager.isDirectory(source);

    std::optional<std::string> folder;
    if (auto folderValue = parsed.optionalString(folderOption)) {
        folder = CLIContext::fileURLPath(
            path::expandingTildeFull(givenString(parsed, io, folderOption).value_or(*folderValue)));
        if (!fileManager.exists(*folder)) {
            throw CLIError::invalidInput("Folder not found: '" + platform::text::repairUTF8(*folder) + "'.",
                                         "Pass the absolute path of your transcripts folder.");
        }
    }

    bool dryRun = parsed.flag("dry-run");
    // Ctrl-C, a kill or a closed terminal ends the run between sources, with
    // the run's pending temporaries removed and its finished steps kept; the
    // process then ends by the signal, never with a success envelope. A
    // signal the caller left ignored (a background job, nohup) is no stop.
    platform::InterruptionGuard guard;
    std::vector<TranscriptImportRunner::FileOutcome> outcomes =
        dryRun ? ImportCommand::plan(source, isDirectory, folder) : collect(source, isDirectory, folder, fileManager);
    guard.endIfInterrupted();

    int64_t imported = 0;
    int64_t skipped = 0;
    int64_t refused = 0;
    for (const auto& outcome : outcomes) {
        switch (outcome.outcome.kind) {
            case Kind::imported: imported += 1; break;
            case Kind::importedMany: imported += static_cast<int64_t>(outcome.outcome.destinations.size()); break;
            case Kind::alreadyImported:
            case Kind::alreadyOstrel: skipped += 1; break;
            case Kind::unreadable:
            case Kind::unrecognized:
            case Kind::noSpeech: refused += 1; break;
        }
        io.out.write(ImportCommand::reportLines(outcome, dryRun));
    }

    Json data = Json::object();
    data["path"] = platform::text::repairUTF8(source);
    data["imported"] = std::to_string(imported);
    data["skipped"] = std::to_string(skipped);
    data["refused"] = std::to_string(refused);
    data["dry_run"] = dryRun ? "true" : "false";
    emitSuccess(io, "ostrel-cli import", data, context.databaseURL);
}

} // namespace

std::vector<TranscriptImportRunner::FileOutcome> ImportCommand::plan(const std::string& source, bool isDirectory,
                                                                     const std::optional<std::string>& folder) {
    DryRunFileManager overlay(platform::files());
    return collect(source, isDirectory, folder, overlay);
}

std::string ImportCommand::reportLines(const TranscriptImportRunner::FileOutcome& fileOutcome, bool dryRun) {
    const auto& outcome = fileOutcome.outcome;
    const std::string source = nameOf(fileOutcome.source);
    const std::string verb = dryRun ? "would import" : "imported";
    const std::string arrow = "  \u2192  ";
    switch (outcome.kind) {
        case Kind::imported:
            return verb + "  " + source + arrow + nameOf(outcome.destination()) + "  (" + formatLabel(outcome) + ", " +
                   std::to_string(outcome.turns) + " turns)\n";
        case Kind::importedMany: {
            std::string lines = verb + "  " + source + arrow + std::to_string(outcome.destinations.size()) +
                                " meetings  (" + formatLabel(outcome) + ", " + std::to_string(outcome.turns) +
                                " turns)\n";
            for (const auto& destination : outcome.destinations) lines += "    " + nameOf(destination) + "\n";
            return lines;
        }
        case Kind::alreadyImported: return "already imported  " + source + arrow + nameOf(outcome.destination()) + "\n";
        case Kind::unreadable: return "could not read  " + source + "  (" + printedField(outcome.reason) + ")\n";
        case Kind::alreadyOstrel: return "already a Ostrel transcript  " + source + "\n";
        case Kind::unrecognized: return "not a transcript  " + source + "\n";
        case Kind::noSpeech: return "no speech in it  " + source + "\n";
    }
    return "";
}

CommandNode ImportCommand::node() {
    return leafCommand(
        "import",
        "Convert another tool's export into a Ostrel transcript. A directory imports everything inside it. What each "
        "format must hold to be recognised: docs/formats/import-inputs.md.",
        {ArgumentDefinition::positional("path", "path", "The export file, or a directory of exports (absolute path).")
             .completingPaths(),
         ArgumentDefinition::option(folderOption, "folder",
                                    "Where the converted transcripts are written. Defaults to beside each original.")
             .completingPaths(),
         ArgumentDefinition::flag("dry-run", "Report what would be imported without writing anything.")},
        runImport);
}

} // namespace ostrel
