// Reading, capping and rewriting the agent activity feed. Lines are decoded
// one by one from raw bytes, so one damaged line never costs the history.
#include "OstrelMarkdownKit/AgentActivityFeed.h"

#include <algorithm>
#include <cerrno>
#include <exception>

#include "OstrelPlatform/FileLock.h"
#include "OstrelPlatform/Json.h"
#include "OstrelPlatform/Paths.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {
namespace {

namespace text = platform::text;
namespace json = platform::json;

// Length of the line break starting at `i`, or 0. Matches LF, CR, CR LF, VT,
// FF and the UTF-8 forms of U+0085, U+2028 and U+2029.
size_t lineBreakLength(std::string_view s, size_t i) {
    // Plain char may be signed, and a negative value would never equal 0xC2 or 0xE2 in the tests
    // below.
    unsigned char c = static_cast<unsigned char>(s[i]);
    // CR LF counts as one break of two bytes, so it leaves no empty line between its halves. A CR
    // that ends the text is a break of one byte.
    if (c == '\r') return (i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
    if (c == '\n' || c == 0x0B || c == 0x0C) return 1;
    // The bounds are checked before each look ahead, so a sequence cut off at the end of the text
    // gives 0 and stays part of the line.
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) return 2;
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80) {
        unsigned char last = static_cast<unsigned char>(s[i + 2]);
        if (last == 0xA8 || last == 0xA9) return 3;
    }
    return 0;
}

// Gives nothing for a line that is not UTF-8, is blank, is not a JSON object or lacks a usable
// field; entries() then leaves that line out and goes on with the next.
std::optional<AgentActivityFeed::Entry> decodeLine(std::string_view line) {
    if (!text::isValidUTF8(line)) return std::nullopt;
    line = text::trimBlanks(line);
    if (line.empty()) return std::nullopt;
    std::optional<platform::Json> value = platform::tryParseJson(line);
    if (!value || !value->is_object()) return std::nullopt;
    // Whatever the field readers throw ends here as an undecoded line. Let through, it would end
    // the loop in entries() and lose the lines already read.
    try {
        std::optional<platform::Instant> ts = platform::parseISO8601(json::requiredString(*value, "ts"));
        if (!ts) return std::nullopt;
        AgentActivityFeed::Entry entry;
        entry.ts = *ts;
        entry.tool = json::requiredString(*value, "tool");
        entry.detail = json::optionalString(*value, "detail");
        entry.path = json::optionalString(*value, "path");
        entry.triggered = json::requiredBool(*value, "triggered");
        entry.client = json::optionalString(*value, "client");
        return entry;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The reader splits lines at these characters too, so they must never stand
// raw inside a line; the escaped forms are the same JSON.
std::string escapeLineSeparators(std::string line) {
    if (line.find("\xC2\x85") == std::string::npos && line.find("\xE2\x80\xA8") == std::string::npos &&
        line.find("\xE2\x80\xA9") == std::string::npos) {
        return line;
    }
    line = text::replaceAll(line, "\xC2\x85", "\\u0085");
    line = text::replaceAll(line, "\xE2\x80\xA8", "\\u2028");
    return text::replaceAll(line, "\xE2\x80\xA9", "\\u2029");
}

// The lock is a file of its own beside the feed, because the feed itself is replaced as a whole on
// each write.
std::string lockPath(const std::string& feedPath) { return feedPath + ".lock"; }

} // namespace

std::string AgentActivityFeed::fileURL(const std::string& supportDirectory) {
    return platform::path::join(supportDirectory, fileName);
}

// Absent optional fields are left out instead of written as null. Gives nothing if the entry
// cannot be encoded as JSON, and prepareAppend() then skips it.
std::optional<std::string> AgentActivityFeed::encodedLine(const Entry& entry) {
    platform::Json object = platform::Json::object();
    object["ts"] = platform::iso8601(entry.ts);
    object["tool"] = entry.tool;
    object["triggered"] = entry.triggered;
    if (entry.detail) object["detail"] = *entry.detail;
    if (entry.path) object["path"] = *entry.path;
    if (entry.client) object["client"] = *entry.client;
    platform::JsonWriteOptions options;
    // Pretty printing would spread one entry over several lines, and the reader takes each line as
    // a whole entry.
    options.pretty = false;
    options.sortedKeys = true;
    options.escapeSlashes = true;
    try {
        return escapeLineSeparators(platform::writeJson(object, options));
    } catch (const platform::JsonEncodingError&) {
        return std::nullopt;
    }
}

// Cuts the bytes at each line break and keeps what decodes, in file order. For "A\r\n\nB" the
// break at 1 is two long and moves start to 3; the break at 3 finds i equal to start and decodes
// nothing; B is then left for the step after the loop.
std::vector<AgentActivityFeed::Entry> AgentActivityFeed::entries(std::string_view bytes) {
    std::vector<Entry> out;
    size_t start = 0;
    size_t i = 0;
    while (i < bytes.size()) {
        // Testing at every byte cannot split a character of valid UTF-8: the one-byte breaks are
        // ASCII, and 0xC2 and 0xE2 only ever begin a character.
        size_t breakLength = lineBreakLength(bytes, i);
        if (breakLength == 0) {
            ++i;
            continue;
        }
        if (i > start) {
            if (std::optional<Entry> entry = decodeLine(bytes.substr(start, i - start))) {
                out.push_back(std::move(*entry));
            }
        }
        i += breakLength;
        start = i;
    }
    // The last line may have no break after it and would otherwise be lost.
    if (start < bytes.size()) {
        if (std::optional<Entry> entry = decodeLine(bytes.substr(start))) out.push_back(std::move(*entry));
    }
    return out;
}

// Drops by age, sorts oldest first, then cuts to maxEntries. The sort must come before the cut,
// which takes from the front and relies on the oldest being there.
std::vector<AgentActivityFeed::Entry> AgentActivityFeed::capped(std::vector<Entry> list, platform::Instant now,
                                                                const platform::Calendar& calendar) {
    platform::Instant cutoff = calendar.addingDays(now, -retentionDays);
    // An entry exactly at the cutoff stays.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Entry& e) { return e.ts < cutoff; }), list.end());
    // Stable, so entries with equal times keep their file order and a newly appended one stays
    // behind those it ties with.
    std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return a.ts < b.ts; });
    // With three entries too many, the first three go. The size test also keeps end() - maxEntries
    // from pointing before the beginning.
    if (list.size() > maxEntries) list.erase(list.begin(), list.end() - maxEntries);
    return list;
}

// Takes no lock and applies no cap, so entries past the retention time can still show until the
// next append rewrites the file. A failed read gives an empty list.
std::vector<AgentActivityFeed::Entry> AgentActivityFeed::load(const std::string& supportDirectory,
                                                              const platform::FileManager& fileManager) {
    platform::FileRead read = fileManager.readBytes(fileURL(supportDirectory), platform::readBound::supportFile);
    if (!read.ok()) return {};
    return entries(read.contents);
}

// The prepared value lives until this function returns, and its lock with it, so the write still
// falls under the lock that covered the read.
AgentActivityFeed::AppendResult AgentActivityFeed::append(const Entry& entry, const std::string& supportDirectory,
                                                          platform::Instant now, const platform::Calendar& calendar,
                                                          const platform::FileManager& fileManager) {
    PreparedAppend prepared = prepareAppend(entry, supportDirectory, now, calendar, fileManager);
    if (prepared.result != AppendResult::written) return prepared.result;
    try {
        fileManager.writeAtomically(prepared.fileURL, prepared.contents);
    } catch (const platform::FileError&) {
        return AppendResult::writeFailed;
    }
    return AppendResult::written;
}

// Does everything but the write. A result of written means the contents are ready to be written;
// the caller must keep the returned value, and so the lock, until the write is done.
// AgentActivityFiles::writeTogether takes the same value to write it together with the log.
AgentActivityFeed::PreparedAppend AgentActivityFeed::prepareAppend(const Entry& entry,
                                                                   const std::string& supportDirectory,
                                                                   platform::Instant now,
                                                                   const platform::Calendar& calendar,
                                                                   const platform::FileManager& fileManager) {
    PreparedAppend prepared;
    // Checked before the lock, which would be the first thing to need the folder.
    if (!fileManager.isDirectory(supportDirectory)) {
        prepared.result = AppendResult::noSupportDirectory;
        return prepared;
    }
    prepared.fileURL = fileURL(supportDirectory);

    try {
        // Taken before the file is read: an entry that another writer added between our read and
        // our write would be overwritten.
        prepared.lock.emplace(lockPath(prepared.fileURL),
                              platform::FileLock::Patience{lockWait, lockCap, prepared.fileURL});
    } catch (const platform::FileError& error) {
        // The folder can vanish after the check above; the answer is then the same.
        if (error.code == ENOENT) {
            prepared.result = AppendResult::noSupportDirectory;
            return prepared;
        }
        // Someone holds it (a stopped server, say): writing past them would
        // lose their entry, and waiting longer would hold the call back.
        if (error.code == EWOULDBLOCK || error.code == EINTR) {
            prepared.result = AppendResult::locked;
            return prepared;
        }
        // A lock that cannot be taken at all must not cost the entry; write unserialised.
    }

    std::vector<Entry> list;
    platform::FileRead read = fileManager.readBytes(prepared.fileURL, platform::readBound::supportFile);
    if (read.ok()) {
        // Only a missing file may start an empty history. Any other failed read stops here, as the
        // rewrite would put the new entry alone in place of everything the file held.
        list = entries(read.contents);
    } else if (read.status != platform::FileRead::Status::missing) {
        prepared.result = AppendResult::unreadable;
        return prepared;
    }
    list.push_back(entry);
    list = capped(std::move(list), now, calendar);

    // The file is built anew from decoded entries, so lines that did not decode, and JSON members
    // that Entry has no field for, are not carried over.
    for (const Entry& kept : list) {
        std::optional<std::string> line = encodedLine(kept);
        if (!line) continue;
        // The break goes in front of each line but the first, so a skipped entry leaves no empty
        // line; the one after the loop ends the file.
        if (!prepared.contents.empty()) prepared.contents.push_back('\n');
        prepared.contents += *line;
    }
    prepared.contents.push_back('\n');
    prepared.result = AppendResult::written;
    return prepared;
}

// Without a title, detail stays unset and encodedLine() writes no such member.
AgentActivityFeed::Entry AgentActivityFeed::postNotesEntry(const std::optional<std::string>& title,
                                                           const std::string& path, platform::Instant now) {
    Entry entry;
    entry.ts = now;
    entry.tool = "post_meeting_notes";
    entry.detail = title;
    entry.path = path;
    entry.triggered = true;
    return entry;
}

} // namespace ostrel
