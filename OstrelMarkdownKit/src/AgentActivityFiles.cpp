#include "OstrelMarkdownKit/AgentActivityFiles.h"

#include <optional>

#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/StagedWrites.h"

namespace ostrel {

void AgentActivityFiles::writeTogether(AgentActivityLog::PreparedRecord* record,
                                       AgentActivityFeed::PreparedAppend* append) {
    // Each file's own flush: a file-system flush would wait for every other
    // program's unwritten data while both activity locks are held.
    platform::StagedWrites batch(platform::StagedWrites::Flush::eachFile);
    std::optional<size_t> recordIndex;
    std::optional<size_t> appendIndex;
    if (record && record->result == AgentActivityLog::RecordResult::written) {
        try {
            recordIndex = batch.stageReplacing(record->fileURL, record->contents);
        } catch (const platform::FileError&) {
            record->result = AgentActivityLog::RecordResult::writeFailed;
        }
    }
    if (append && append->result == AgentActivityFeed::AppendResult::written) {
        try {
            appendIndex = batch.stageReplacing(append->fileURL, append->contents);
        } catch (const platform::FileError&) {
            append->result = AgentActivityFeed::AppendResult::writeFailed;
        }
    }
    if (!recordIndex && !appendIndex) return;

    using Published = platform::StagedWrites::Published;
    std::vector<Published> published = batch.publish([](size_t, const std::vector<Published>&) { return true; });
    if (recordIndex && published[*recordIndex].status != Published::Status::published)
        record->result = AgentActivityLog::RecordResult::writeFailed;
    if (appendIndex && published[*appendIndex].status != Published::Status::published)
        append->result = AgentActivityFeed::AppendResult::writeFailed;
}

} // namespace ostrel
