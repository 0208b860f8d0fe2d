// "moves" lists the prepared next moves of a transcripts folder as the move
// library resolves them; "moves render" prints one move's copy payload. Both
// read the folder through MovesReader and never write.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "OstrelCLI/CommandTable.h"
#include "OstrelMemoryKit/Moves/MoveLibrary.h"
#include "OstrelMemoryKit/Moves/ResolvedMove.h"
#include "OstrelPlatform/Json.h"

namespace ostrel {

struct MovesReader {
    MovesReader() = delete;

    // Every sidecar, record and next-move file of the folder, each listing in
    // name (byte) order, and the transcripts the sidecars name, handed to the
    // move library. A sidecar's transcript is read only when its relative
    // path stays inside the folder, links included. Never fails.
    static std::vector<ResolvedMove> resolved(const std::string& folder, const std::string& memoryFolder);
    // The same moves handed to `visit` one at a time, in the same order, with
    // only the transcripts still to be cited held (MoveLibrary::forEach);
    // `wanted` picks the moves to resolve (every one when empty).
    static void forEach(const std::string& folder, const std::string& memoryFolder, const MoveLibrary::Visit& visit,
                        const MoveLibrary::Wanted& wanted = {});

    // The confined path of a sidecar's transcript: nothing for an empty or
    // absolute path, one with a ".." component or NUL, or one that resolves
    // outside `folder`.
    static std::optional<std::string> transcriptPath(const std::string& folder, const std::string& relativePath);
};

struct MovesFolderOptions {
    std::optional<std::string> folder;
    std::string memoryFolder = "Memory";

    static std::vector<platform::ArgumentDefinition> arguments();
    // The folder by the bytes the caller typed (givenString).
    static MovesFolderOptions from(const platform::ParsedArguments& parsed, const CommandIO& io);
    // The folder as typed (else ~/Documents/Ostrel) when it is absolute and
    // something exists there; without its trailing slash. Throws
    // CLIError::invalidInput otherwise.
    std::string folderURL() const;
};

struct MoveRow {
    std::string id;
    std::string kind;
    std::string stance;
    std::string title;
    std::string state; // "discarded", else "done", else "open"
    std::string obligation;
    bool dismissed = false;
    std::string delivery;
    std::vector<std::string> commitmentIds;
    std::string meetingKey;
    std::optional<std::string> meeting;
    std::optional<std::string> meetingDate;
    std::string evidence;
    bool candidate = false;

    static MoveRow fromResolved(const ResolvedMove& move);
    platform::Json toJson() const;
    // The text line: id, kind/stance, state, title, [ids], meeting details.
    std::string line() const;
    bool operator==(const MoveRow&) const = default;
};

struct MovesCommand {
    MovesCommand() = delete;
    // "moves", with "render" beneath it.
    static CommandNode node();
};

struct MovesRenderCommand {
    MovesRenderCommand() = delete;
    static CommandNode node();
};

} // namespace ostrel
