#include "OstrelMarkdownKit/AgentActivityFiles.h"

#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include "OstrelPlatform/FileLock.h"
#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/Interruption.h"
#include "OstrelPlatform/Paths.h"
#include "OstrelPlatform/StagedWrites.h"

namespace ostrel {
namespace {

bool isActivityTemporary(std::string_view name) {
    for (std::string_view file : {AgentActivityLog::fileName, AgentActivityFeed::fileName}) {
        if (name.size() > file.size() + 1 && name[0] == '.' && name.substr(1, file.size()) == file &&
            name.substr(file.size() + 1).starts_with(".staged-"))
            return true;
    }
    return false;
}

// The support folder as the batch cleaner sees it: only the activity files'
// temporaries, so every other program's are left to that program.
class ActivityTemporaries final : public platform::FileManager {
public:
    std::vector<std::string> contentsOfDirectory(const std::string& path) const override {
        std::vector<std::string> names = platform::FileManager::contentsOfDirectory(path);
        std::erase_if(names, [](const std::string& name) { return !isActivityTemporary(name); });
        return names;
    }
};

} // namespace

void AgentActivityFiles::writeTogether(AgentActivityLog::PreparedRecord* record,
                                       AgentActivityFeed::PreparedAppend* append) {
    // Each file's own flush: a file-system flush would wait for every other
    // program's unwritten data while both activity locks are held.
    // The folders are held here, with a short wait, before the batch holds
    // them too (then at once): the batch alone would wait seconds for a
    // program that keeps the folder.
    std::vector<platform::FolderLock> folders;
    auto folderHeld = [&](const std::string& fileURL) {
        try {
            folders.push_back(platform::FolderLock::shared(platform::path::deletingLastComponent(fileURL), folderWait));
        } catch (const platform::FileError& error) {
            return error.code;
        }
        return 0;
    };
    platform::StagedWrites batch(platform::StagedWrites::Flush::eachFile);
    // The log's record and the feed's append take the same path, each with
    // its own result type: a file that cannot be staged keeps its reason and
    // stays out of the batch.
    auto stage = [&](auto* prepared) -> std::optional<size_t> {
        using Result = decltype(prepared->result);
        if (!prepared || prepared->result != Result::written) return std::nullopt;
        if (int error = folderHeld(prepared->fileURL); error != 0) {
            prepared->result = error == EWOULDBLOCK ? Result::folderHeld : Result::writeFailed;
            return std::nullopt;
        }
        try {
            return batch.stageReplacing(prepared->fileURL, prepared->contents);
        } catch (const platform::FileError&) {
            prepared->result = Result::writeFailed;
            return std::nullopt;
        }
    };
    const std::optional<size_t> recordIndex = stage(record);
    const std::optional<size_t> appendIndex = stage(append);
    if (!recordIndex && !appendIndex) return;

    using Published = platform::StagedWrites::Published;
    // A stop signal noted by the caller's guard gives the write up: the
    // temporary goes and the old file stays whole.
    std::vector<Published> published =
        batch.publish([](size_t, const std::vector<Published>&) { return !platform::interrupted(); });
    if (recordIndex && published[*recordIndex].status != Published::Status::published)
        record->result = AgentActivityLog::RecordResult::writeFailed;
    if (appendIndex && published[*appendIndex].status != Published::Status::published)
        append->result = AgentActivityFeed::AppendResult::writeFailed;
}

size_t AgentActivityFiles::removeAbandoned(const std::string& supportDirectory) {
    return platform::StagedWrites::removeAbandoned(supportDirectory, ActivityTemporaries());
}

} // namespace ostrel
