// moves and moves render: the folder check, the reader over the engine's
// hidden records and next-move files, the rows and their text lines, and the
// copy payload printed bare.
#include "OstrelCLI/MovesCommand.h"

#include <algorithm>
#include <map>

#include "OstrelCLI/CLIError.h"
#include "OstrelCLI/Envelopes.h"
#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"
#include "OstrelMemoryKit/Foundations/EnginePaths.h"
#include "OstrelMemoryKit/Moves/MoveLibrary.h"
#include "OstrelMemoryKit/Moves/MoveMarkdown.h"
#include "OstrelMemoryKit/Moves/MoveStateRecord.h"
#include "OstrelMemoryKit/Moves/NextMoveFile.h"
#include "OstrelMemoryKit/Prepare/PrepareSidecar.h"
#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/OpenFolder.h"
#include "OstrelPlatform/Paths.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

using platform::ArgumentDefinition;
using platform::Json;
using platform::ParsedArguments;
using platform::json::putOptional;
namespace path = platform::path;
namespace text = platform::text;

namespace {

// One level of a folder, in name order so that duplicate ids and keys
// resolve alike on every file system; nothing for a folder that cannot be listed.
std::vector<std::string> listing(const std::string& folder, const std::string& extension, bool skipHidden) {
    std::vector<std::string> names = platform::files().contentsOfDirectory(folder);
    std::sort(names.begin(), names.end());
    std::vector<std::string> kept;
    for (auto& name : names) {
        if (skipHidden && text::startsWith(name, ".")) continue;
        if (path::extension(name) != extension) continue;
        kept.push_back(path::join(folder, name));
    }
    return kept;
}

// A record file as UTF-8 text, read through a link only when the link's
// target lies inside the transcripts folder `root` or inside `listed`, the
// folder it was listed from, each with its links resolved: a folder the
// reader is told to read (a linked ".ostrel" or memory folder) is read where
// it lies, but the engine never writes a link to a file, and a file
// elsewhere is no record of this folder's. The checked target is read along
// its link-free path with no link followed, so a folder swapped for a link
// after the check is refused. A file larger than `bound` is passed over as
// unreadable.
platform::FileRead readInside(const std::string& root, const std::string& listed, const std::string& file,
                              size_t bound) {
    const std::string target = path::resolvingSymlinks(file);
    if (!path::isInside(target, path::resolvingSymlinks(root)) &&
        !path::isInside(target, path::resolvingSymlinks(listed)))
        return platform::FileRead{};
    return platform::readUTF8NoLinks(target, bound);
}

std::string deliveryText(const Delivery& delivery) {
    struct Visitor {
        std::string operator()(const Delivery::None&) const { return "none"; }
        std::string operator()(const Delivery::Copied&) const { return "copied"; }
        std::string operator()(const Delivery::CopyFailed&) const { return "copy-failed"; }
        std::string operator()(const Delivery::HandedOff& handed) const { return "handed-off:" + handed.to; }
    };
    return std::visit(Visitor{}, delivery.value);
}

const std::string folderFix = "Pass --folder with the absolute path of your transcripts folder.";

// `folder` gets the folder's bytes, for lookups; show it repaired.
void readMoves(const ParsedArguments& parsed, const CommandIO& io, std::string& folder, const MoveLibrary::Visit& visit,
               const MoveLibrary::Wanted& wanted = {}) {
    MovesFolderOptions place = MovesFolderOptions::from(parsed, io);
    folder = place.folderURL();
    MovesReader::forEach(folder, place.memoryFolder, visit, wanted);
}

} // namespace

std::optional<std::string> MovesReader::transcriptPath(const std::string& folder, const std::string& relativePath) {
    if (relativePath.empty() || relativePath.front() == '/' || relativePath.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    for (const auto& piece : path::components(relativePath)) {
        if (piece == "..") return std::nullopt;
    }
    // A plain string join: a path operator would let an absolute piece replace the folder.
    // The folder's ".." pieces are the kernel's to resolve (the sidecars were
    // listed through it); the stored path holds none.
    const std::string root = path::resolvingSymlinks(folder);
    const std::string joined = path::resolvingSymlinks(folder + "/" + relativePath);
    if (joined == root || !path::isInside(joined, root)) return std::nullopt;
    return joined;
}

void MovesReader::forEach(const std::string& folder, const std::string& memoryFolder, const MoveLibrary::Visit& visit,
                          const MoveLibrary::Wanted& wanted) {
    std::vector<PrepareSidecar> sidecars;
    const std::string prepare = path::join(folder, EnginePaths::prepareFolder);
    for (const auto& file : listing(prepare, "json", false)) {
        platform::FileRead read = readInside(folder, prepare, file, platform::readBound::engineRecord);
        if (!read.ok()) continue;
        try {
            sidecars.push_back(PrepareSidecar::decode(read.contents));
        } catch (const std::exception&) {
        }
    }
    MoveLibrary::Records records;
    const std::string moves = path::join(folder, EnginePaths::movesFolder);
    for (const auto& file : listing(moves, "json", false)) {
        platform::FileRead read = readInside(folder, moves, file, platform::readBound::engineRecord);
        if (!read.ok()) continue;
        try {
            MoveStateRecord record = MoveStateRecord::decode(read.contents);
            std::string id = record.moveId;
            records.insert_or_assign(std::move(id), std::move(record));
        } catch (const std::exception&) {
        }
    }
    std::vector<std::string> nextMoveTexts;
    const std::string nextMoves = folder + "/" + memoryFolder + "/" + std::string(NextMoveFile::subfolder);
    for (const auto& file : listing(nextMoves, "md", true)) {
        platform::FileRead read = readInside(folder, nextMoves, file, platform::readBound::nextMoveFile);
        if (read.ok()) nextMoveTexts.push_back(std::move(read.contents));
    }
    // The sidecars of each meeting key, in listing order.
    std::map<std::string, std::vector<const PrepareSidecar*>> byKey;
    for (const PrepareSidecar& sidecar : sidecars) byKey[sidecar.meetingKey].push_back(&sidecar);
    // A key's source is the transcript of its last-listed sidecar whose
    // transcript parses, read only when a move first cites the key: the
    // library lets it go after the last, so the transcripts are not all held at once.
    const MoveLibrary::SourceOf sourceOf = [&](const std::string& key) -> MoveSourceRef {
        const auto found = byKey.find(key);
        if (found == byKey.end()) return {};
        for (auto sidecar = found->second.rbegin(); sidecar != found->second.rend(); ++sidecar) {
            std::optional<std::string> transcript = transcriptPath(folder, (*sidecar)->relativePath);
            if (!transcript) continue;
            platform::FileRead read = platform::readUTF8NoLinks(*transcript, platform::readBound::transcript);
            if (!read.ok()) continue;
            // A transcript that cannot be taken in costs only its own source.
            try {
                std::optional<TranscriptDocument> document = MarkdownTranscriptParser::parse(read.contents);
                if (!document) continue;
                read.contents.clear();
                read.contents.shrink_to_fit();
                return MoveSource::shared(key, std::move(*document));
            } catch (const std::exception&) {
            }
        }
        return {};
    };
    MoveLibrary::forEach(sidecars, records, MoveLibrary::corrections(nextMoveTexts), sourceOf, visit, wanted);
}

std::vector<ResolvedMove> MovesReader::resolved(const std::string& folder, const std::string& memoryFolder) {
    std::vector<ResolvedMove> out;
    forEach(folder, memoryFolder, [&](ResolvedMove&& move) {
        out.push_back(std::move(move));
        return true;
    });
    return out;
}

std::vector<ArgumentDefinition> MovesFolderOptions::arguments() {
    return {ArgumentDefinition::option("folder", "folder",
                                       "The transcripts folder (absolute path). Defaults to ~/Documents/Ostrel.")
                .completingPaths(),
            ArgumentDefinition::option("memory-folder", "name", "The Memory folder's name inside it.",
                                       ArgumentDefinition::ValueType::string,
                                       std::string(EnginePaths::defaultMemoryFolderName))};
}

MovesFolderOptions MovesFolderOptions::from(const ParsedArguments& parsed, const CommandIO& io) {
    return MovesFolderOptions{givenString(parsed, io, "folder"), parsed.string("memory-folder")};
}

std::string MovesFolderOptions::folderURL() const {
    std::string typed = folder ? *folder : path::homeDirectory() + "/Documents/Ostrel";
    if (typed.empty() || typed.front() != '/' || typed.find('\0') != std::string::npos ||
        !platform::files().exists(typed)) {
        throw CLIError::invalidInput("Folder not found: '" + typed + "'.", folderFix);
    }
    while (typed.size() > 1 && typed.back() == '/') typed.pop_back();
    return typed;
}

MoveRow MoveRow::fromResolved(const ResolvedMove& resolved) {
    MoveRow row;
    row.id = resolved.move.id;
    row.kind = std::string(rawValue(resolved.move.kind));
    row.stance = std::string(rawValue(resolved.move.stance));
    row.title = resolved.title;
    row.state = resolved.state.dismissed                        ? "discarded"
                : resolved.state.obligation == Obligation::done ? "done"
                                                                : "open";
    row.obligation = std::string(rawValue(resolved.state.obligation));
    row.dismissed = resolved.state.dismissed;
    row.delivery = deliveryText(resolved.state.delivery);
    row.commitmentIds = resolved.move.commitmentIds;
    row.meetingKey = resolved.move.sourceId;
    if (resolved.source) {
        row.meeting = resolved.source->title;
        row.meetingDate = resolved.source->date;
    }
    row.evidence = std::string(rawValue(resolved.evidence));
    row.candidate = resolved.candidate.has_value();
    return row;
}

Json MoveRow::toJson() const {
    Json object = Json::object();
    object["id"] = id;
    object["kind"] = kind;
    object["stance"] = stance;
    object["title"] = title;
    object["state"] = state;
    object["obligation"] = obligation;
    object["dismissed"] = dismissed;
    object["delivery"] = delivery;
    Json ids = Json::array();
    for (const auto& commitment : commitmentIds) ids.push_back(commitment);
    object["commitmentIds"] = ids;
    object["meetingKey"] = meetingKey;
    putOptional(object, "meeting", meeting);
    putOptional(object, "meetingDate", meetingDate);
    object["evidence"] = evidence;
    object["candidate"] = candidate;
    return object;
}

std::string MoveRow::line() const {
    // One row a move, whatever its title or meeting holds.
    std::vector<std::string> details;
    if (meeting) details.push_back(printedField(*meeting));
    if (meetingDate) details.push_back(printedField(*meetingDate));
    std::vector<std::string> commitments;
    for (const std::string& commitment : commitmentIds) commitments.push_back(printedField(commitment));
    return printedField(id) + "  " + printedField(kind) + "/" + printedField(stance) + "  " + printedField(state) +
           "  " + printedField(title) + "  [" + text::join(commitments, ",") + "]  " + text::join(details, ", ");
}

CommandNode MovesRenderCommand::node() {
    std::vector<ArgumentDefinition> arguments = MovesFolderOptions::arguments();
    arguments.push_back(ArgumentDefinition::positional("id", "id", "The move id (mv-\u2026)."));
    arguments.push_back(ArgumentDefinition::option("user", "name", "Your name, to sign an email draft."));
    return leafCommand("render", "Print one move's copy payload, as Copy would put it on the pasteboard.",
                       std::move(arguments), [](const ParsedArguments& parsed, const CLIContext&, CommandIO& io) {
                           std::string folder;
                           const std::string& id = parsed.string("id");
                           // Only the moves carrying the id are resolved, and the first ends the walk.
                           std::optional<std::string> payload;
                           readMoves(
                               parsed, io, folder,
                               [&](ResolvedMove&& move) {
                                   payload = MoveMarkdown::render(move, parsed.optionalString("user"));
                                   return false;
                               },
                               [&](const PreparedMove& move) { return move.id == id; });
                           if (payload) {
                               io.out.write(*payload);
                               return;
                           }
                           throw CLIError::invalidInput("No move '" + id + "' in " + text::repairUTF8(folder) + ".",
                                                        "Run `ostrel-cli moves` to list the ids.");
                       });
}

CommandNode MovesCommand::node() {
    std::vector<ArgumentDefinition> arguments = MovesFolderOptions::arguments();
    arguments.push_back(ArgumentDefinition::flag("json", "Print the JSON envelope only (no table)."));
    CommandNode node = leafCommand(
        "moves",
        "List the prepared next moves in a transcripts folder (newest meeting first), or `render` one move's copy "
        "payload.",
        std::move(arguments), [](const ParsedArguments& parsed, const CLIContext& context, CommandIO& io) {
            std::string folder;
            // Each move is a row as soon as it is resolved, so its transcript can go.
            std::vector<MoveRow> rows;
            readMoves(parsed, io, folder, [&](ResolvedMove&& move) {
                rows.push_back(MoveRow::fromResolved(move));
                return true;
            });
            if (!parsed.flag("json")) {
                std::string lines;
                if (rows.empty()) lines = "no prepared moves in " + printedField(folder) + "\n";
                for (const MoveRow& row : rows) lines += row.line() + "\n";
                io.out.write(lines);
            }
            Json list = Json::array();
            for (const MoveRow& row : rows) list.push_back(row.toJson());
            Json payload = Json::object();
            payload["folder"] = text::repairUTF8(folder);
            payload["count"] = static_cast<int64_t>(rows.size());
            payload["moves"] = list;
            emitSuccess(io, "ostrel-cli moves", payload, context.databaseURL);
        });
    node.children.push_back(MovesRenderCommand::node());
    return node;
}

} // namespace ostrel
