// Per-day tool call counts: day keys, pruning, totals and the locked
// read-change-rewrite of the log file.
#include "OstrelMarkdownKit/AgentActivityLog.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <limits>
#include <optional>

#include "OstrelPlatform/FileLock.h"
#include "OstrelPlatform/Json.h"
#include "OstrelPlatform/Paths.h"

namespace ostrel {
namespace {

namespace json = platform::json;

constexpr int64_t maxCount = std::numeric_limits<int64_t>::max();

// Counts come from a file anyone can edit; a huge one must not overflow.
int64_t saturatingAdd(int64_t a, int64_t b) {
    // The test comes before the addition because signed overflow is undefined. For a = maxCount
    // and b = 1, a is above maxCount - 1 and the sum stays at maxCount. With b positive the
    // subtraction itself cannot overflow, and the same holds for the negative case below.
    if (b > 0 && a > maxCount - b) return maxCount;
    if (b < 0 && a < std::numeric_limits<int64_t>::min() - b) return std::numeric_limits<int64_t>::min();
    return a + b;
}

// All or nothing: one day that is not an object, or one count that cannot be read as an integer,
// gives nothing for the whole log. Both callers then go on with an empty log.
std::optional<AgentActivityLog::Log> decode(std::string_view bytes) {
    std::optional<platform::Json> value = platform::tryParseJson(bytes);
    if (!value || !value->is_object()) return std::nullopt;
    try {
        AgentActivityLog::Log log;
        for (const auto& [day, tools] : value->items()) {
            if (!tools.is_object()) return std::nullopt;
            auto& counts = log[day];
            for (const auto& [tool, count] : tools.items()) counts[tool] = json::asInt(count, tool);
        }
        return log;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Adds up the days from first to last, both included. Today counts as one of lastDays: 1 makes
// both keys today's, and 7 goes back six days. A null matching counts every tool.
int64_t sumWindow(const AgentActivityLog::Log& log, int lastDays, platform::Instant now,
                  const platform::Calendar& calendar, const std::function<bool(const std::string&)>* matching) {
    if (lastDays < 1) return 0;
    std::string first = AgentActivityLog::dayKey(calendar.addingDays(now, -(lastDays - 1)), calendar);
    std::string last = AgentActivityLog::dayKey(now, calendar);
    int64_t total = 0;
    // Works on the keys as text, which is why dayKey() pads with zeros. The first day need not be
    // in the log, since lower_bound goes to the next one there is; days after today, as a changed
    // clock can leave, are not counted.
    for (auto it = log.lower_bound(first); it != log.end() && it->first <= last; ++it) {
        for (const auto& [tool, count] : it->second) {
            if (matching == nullptr || (*matching)(tool)) total = saturatingAdd(total, count);
        }
    }
    return total;
}

} // namespace

std::string AgentActivityLog::fileURL(const std::string& supportDirectory) {
    return platform::path::join(supportDirectory, fileName);
}

// The padding makes text order the same as date order for years of up to four digits, and pruned()
// and sumWindow() both rely on that. The day is the calendar's own, so recording and summing need
// the same calendar to agree on where a day ends.
std::string AgentActivityLog::dayKey(platform::Instant moment, const platform::Calendar& calendar) {
    platform::DateComponents parts = calendar.components(moment);
    // Room for three ints at full width: at most 11 characters each, two dashes and the end mark
    // make 36.
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", parts.year, parts.month, parts.day);
    return buffer;
}

AgentActivityLog::Log AgentActivityLog::bumped(Log log, std::string_view tool, const std::string& dayKey) {
    // A day or tool not yet in the log is created here with count 0, so its first call gives 1.
    int64_t& count = log[dayKey][std::string(tool)];
    count = saturatingAdd(count, 1);
    return log;
}

// Erases every key before the cutoff. The cutoff day itself stays, so today and the keepDays days
// before it remain.
AgentActivityLog::Log AgentActivityLog::pruned(Log log, platform::Instant now, const platform::Calendar& calendar) {
    std::string cutoff = dayKey(calendar.addingDays(now, -keepDays), calendar);
    log.erase(log.begin(), log.lower_bound(cutoff));
    return log;
}

int64_t AgentActivityLog::totalCalls(const Log& log, int lastDays, platform::Instant now,
                                     const platform::Calendar& calendar) {
    return sumWindow(log, lastDays, now, calendar, nullptr);
}

int64_t AgentActivityLog::totalCalls(const Log& log, int lastDays, platform::Instant now,
                                     const platform::Calendar& calendar,
                                     const std::function<bool(const std::string&)>& matching) {
    return sumWindow(log, lastDays, now, calendar, &matching);
}

// Takes no lock. A file that is missing, cannot be read or does not decode gives an empty log.
AgentActivityLog::Log AgentActivityLog::load(const std::string& fileURL, const platform::FileManager& fileManager) {
    platform::FileRead read = fileManager.readBytes(fileURL, platform::readBound::supportFile);
    if (!read.ok()) return {};
    return decode(read.contents).value_or(Log{});
}

// The lock inside the prepared value is held until this function returns, so the write belongs to
// the same locked step as the read.
AgentActivityLog::RecordResult AgentActivityLog::recordCall(std::string_view tool, const std::string& fileURL,
                                                            platform::Instant now, const platform::Calendar& calendar,
                                                            const platform::FileManager& fileManager) {
    PreparedRecord prepared = prepareCall(tool, fileURL, now, calendar, fileManager);
    if (prepared.result != RecordResult::written) return prepared.result;
    try {
        fileManager.writeAtomically(fileURL, prepared.contents);
    } catch (const std::exception&) {
        return RecordResult::writeFailed;
    }
    return RecordResult::written;
}

// Does everything but the write; the caller keeps the returned value, with its lock, until the
// contents are written. The result becomes written only at the very end, so an early return never
// passes off missing contents as ready.
AgentActivityLog::PreparedRecord AgentActivityLog::prepareCall(std::string_view tool, const std::string& fileURL,
                                                               platform::Instant now,
                                                               const platform::Calendar& calendar,
                                                               const platform::FileManager& fileManager) {
    PreparedRecord prepared;
    prepared.fileURL = fileURL;
    try {
        // Comes before the read, or two programs could start from the same count and one call
        // would be lost.
        prepared.lock.emplace(fileURL + ".lock", platform::FileLock::Patience{lockWait, lockCap, fileURL});
    } catch (const platform::FileError& error) {
        // No folder: nothing may be created, not even the lock file.
        if (error.code == ENOENT) return prepared;
        // Someone holds it (a stopped server, say): writing past them would
        // lose their count, and waiting longer would hold the call back.
        if (error.code == EWOULDBLOCK || error.code == EINTR) {
            prepared.result = RecordResult::locked;
            return prepared;
        }
        // A lock that cannot be taken at all must not cost the call; write unserialised.
    }

    Log log;
    platform::FileRead read = fileManager.readBytes(fileURL, platform::readBound::supportFile);
    if (read.ok()) {
        // A file that reads but does not decode is replaced by a log starting with this call. One
        // that cannot be read is left as it is, since its counts may still be whole.
        log = decode(read.contents).value_or(Log{});
    } else if (read.status != platform::FileRead::Status::missing) {
        prepared.result = RecordResult::unreadable;
        return prepared;
    }
    // Pruning at each recorded call keeps the file from growing without end.
    log = pruned(bumped(std::move(log), tool, dayKey(now, calendar)), now, calendar);

    platform::Json object = platform::Json::object();
    for (const auto& [day, tools] : log) {
        platform::Json counts = platform::Json::object();
        for (const auto& [name, count] : tools) counts[name] = count;
        object[day] = std::move(counts);
    }
    platform::JsonWriteOptions options;
    options.pretty = false;
    options.escapeSlashes = true;
    // A tool name that cannot be written as JSON ends here, before anything in the file has
    // changed.
    try {
        prepared.contents = platform::writeJson(object, options);
    } catch (const std::exception&) {
        return prepared;
    }
    prepared.result = RecordResult::written;
    return prepared;
}

} // namespace ostrel
