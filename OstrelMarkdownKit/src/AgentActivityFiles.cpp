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
    std::optional<size_t> recordIndex;
    std::optional<size_t> appendIndex;
    if (record && record->result == AgentActivityLog::RecordResult::written) {
        if (int error = folderHeld(record->fileURL); error != 0) {
            record->result = error == EWOULDBLOCK ? AgentActivityLog::RecordResult::folderHeld
                                                  : AgentActivityLog::RecordResult::writeFailed;
        } else {
            try {
                recordIndex = batch.stageReplacing(record->fileURL, record->contents);
            } catch (const platform::FileError&) {
                record->result = AgentActivityLog::RecordResult::writeFailed;
            }
        }
    }
    if (append && append->result == AgentActivityFeed::AppendResult::written) {
        if (int error = folderHeld(append->fileURL); error != 0) {
            append->result = error == EWOULDBLOCK ? AgentActivityFeed::AppendResult::folderHeld
                                                  : AgentActivityFeed::AppendResult::writeFailed;
        } else {
            try {
                appendIndex = batch.stageReplacing(append->fileURL, append->contents);
            } catch (const platform::FileError&) {
                append->result = AgentActivityFeed::AppendResult::writeFailed;
            }
        }
    }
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
