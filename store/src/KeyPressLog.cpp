// Reading and summarising the key-press log.
#include "OstrelCore/KeyPressLog.h"

#include <algorithm>

#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/Json.h"
#include "OstrelPlatform/Paths.h"
#include "OstrelPlatform/Text.h"
#include "StoreJson_internal.h"

namespace ostrel {

namespace json = platform::json;
using platform::Json;
using platform::JsonDecodingError;

namespace {

using platform::json::putOptional;

} // namespace

// Converts key-press summaries and per-application statistics to and from JSON, reads a log
// holding one JSON object per line, and reduces it to counts and medians. Data runs from url,
// which builds the path, through read, which loads the file, to parse, which keeps the lines that
// decode, and then to stats, which groups them by bundleID. Nothing is kept between calls. Each
// toJson and its fromJson spell the same keys separately, so a renamed key must change in both.
Json KeyPressSummary::toJson() const {
    Json object = Json::object();
    object["bundleID"] = bundleID;
    putOptional(object, "kind", kind);
    object["outcome"] = outcome;
    putOptional(object, "path", path);
    object["partialRead"] = partialRead;
    putOptional(object, "toMark", toMark);
    putOptional(object, "toMeetingNamed", toMeetingNamed);
    putOptional(object, "toFirstDraft", toFirstDraft);
    putOptional(object, "toInserted", toInserted);
    object["at"] = platform::iso8601(at);
    putOptional(object, "source", source);
    putOptional(object, "offered", offered);
    return object;
}

// Fills a local summary and returns it only once every field has decoded. A decoding error leaves
// as an exception, which parse uses to drop the line.
KeyPressSummary KeyPressSummary::fromJson(const Json& value) {
    const Json& object = json::requireObject(value, "KeyPressSummary");
    KeyPressSummary s;
    s.bundleID = json::requiredString(object, "bundleID");
    s.kind = json::optionalString(object, "kind");
    s.outcome = json::requiredString(object, "outcome");
    s.path = json::optionalString(object, "path");
    s.partialRead = json::requiredBool(object, "partialRead");
    // median later sorts two of these timings, and a NaN among them would break the ordering
    // std::sort relies on.
    s.toMark = store_json::optionalFiniteNumber(object, "toMark");
    s.toMeetingNamed = store_json::optionalFiniteNumber(object, "toMeetingNamed");
    s.toFirstDraft = store_json::optionalFiniteNumber(object, "toFirstDraft");
    s.toInserted = store_json::optionalFiniteNumber(object, "toInserted");
    std::string at = json::requiredString(object, "at");
    // Unreadable date text comes back as an empty optional; throwing here keeps a summary from
    // carrying a time the log never gave.
    std::optional<platform::Instant> instant = platform::parseISO8601(at);
    if (!instant) {
        throw JsonDecodingError(JsonDecodingError::Kind::dataCorrupted, "at",
                                "expected date string to be ISO8601-formatted");
    }
    s.at = *instant;
    s.source = json::optionalString(object, "source");
    s.offered = json::optionalBool(object, "offered");
    return s;
}

Json KeyPressLog::AppStats::toJson() const {
    Json object = Json::object();
    object["bundleID"] = bundleID;
    object["presses"] = presses;
    object["inserted"] = inserted;
    // The medians are empty when no counted press had that timing, so they are optional, while the
    // counts are written even at zero.
    putOptional(object, "medianToMeetingNamed", medianToMeetingNamed);
    putOptional(object, "medianToFirstDraft", medianToFirstDraft);
    object["outcomes"] = outcomes;
    object["sources"] = sources;
    object["offered"] = offered;
    object["pulled"] = pulled;
    return object;
}

KeyPressLog::AppStats KeyPressLog::AppStats::fromJson(const Json& value) {
    const Json& object = json::requireObject(value, "AppStats");
    AppStats s;
    s.bundleID = json::requiredString(object, "bundleID");
    s.presses = json::requiredInt(object, "presses");
    s.inserted = json::requiredInt(object, "inserted");
    s.medianToMeetingNamed = json::optionalDouble(object, "medianToMeetingNamed");
    s.medianToFirstDraft = json::optionalDouble(object, "medianToFirstDraft");
    s.outcomes = store_json::requiredDictionary<int64_t>(object, "outcomes", json::asInt);
    s.sources = store_json::requiredDictionary<int64_t>(object, "sources", json::asInt);
    s.offered = json::requiredInt(object, "offered");
    s.pulled = json::requiredInt(object, "pulled");
    return s;
}

std::string KeyPressLog::url(const std::string& support) { return platform::path::join(support, fileName); }

// A failed read gives the same empty list as an empty log, so callers cannot tell the two apart.
std::vector<KeyPressSummary> KeyPressLog::read(const std::string& url) {
    platform::FileRead file = platform::files().readBytes(url, platform::readBound::supportFile);
    if (!file.ok()) return {};
    return parse(file.contents);
}

// Splits on newlines and keeps the surviving summaries in file order. The views in the loop point
// into contents, so no line is copied before it is parsed.
std::vector<KeyPressSummary> KeyPressLog::parse(std::string_view contents) {
    std::vector<KeyPressSummary> out;
    size_t start = 0;
    // The bound lets start equal the size, where substr is still valid and gives an empty line.
    // For a 2-byte "a\n", start goes 0, 2, 3: the second pass is skipped as empty and the third
    // ends the loop.
    while (start <= contents.size()) {
        size_t end = contents.find('\n', start);
        // A last line without a newline is still parsed.
        if (end == std::string_view::npos) end = contents.size();
        std::string_view line = contents.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        // A damaged or half-written line costs only itself.
        std::optional<Json> value = platform::tryParseJson(line);
        if (!value) continue;
        // Text that is valid JSON can still lack a field or hold the wrong type; these two
        // exception types drop that line, and others pass to the caller.
        try {
            out.push_back(KeyPressSummary::fromJson(*value));
        } catch (const JsonDecodingError&) {
        } catch (const Json::exception&) {
        }
    }
    return out;
}

// Sorts its own copy, so the caller's order is untouched. The values 10, 1, 3, 2 sort to 1, 2, 3,
// 10 and give (2 + 3) * 0.5 = 2.5; with 5, 1, 9 the middle one, 5, is returned.
std::optional<double> KeyPressLog::median(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    if (n % 2 == 1) return values[n / 2];
    return (values[n / 2 - 1] + values[n / 2]) * 0.5;
}

std::vector<KeyPressLog::AppStats> KeyPressLog::stats(const std::vector<KeyPressSummary>& summaries) {
    std::map<std::string, std::vector<const KeyPressSummary*>> groups;
    // The groups hold pointers into summaries, which must stay unchanged until the function
    // returns.
    for (const KeyPressSummary& summary : summaries) groups[summary.bundleID].push_back(&summary);

    std::vector<AppStats> out;
    out.reserve(groups.size());
    for (const auto& [bundleID, entries] : groups) {
        AppStats app;
        app.bundleID = bundleID;
        std::vector<double> toMeetingNamed;
        std::vector<double> toFirstDraft;
        for (const KeyPressSummary* entry : entries) {
            // An entry without a kind counts as a press.
            bool isPull = entry->kind && *entry->kind == "pull";
            if (isPull) {
                // A pull adds to nothing but pulled, and only when inserted. Two presses, one of
                // them inserted, plus one inserted pull give presses 2, inserted 1, pulled 1. An
                // application with pulls alone still gets a row, with 0 presses.
                if (entry->outcome == "inserted") ++app.pulled;
                continue;
            }
            ++app.presses;
            if (entry->outcome == "inserted") ++app.inserted;
            // Presses without a timing are left out of its median rather than counted as zero, so
            // a median may rest on fewer values than presses.
            if (entry->toMeetingNamed) toMeetingNamed.push_back(*entry->toMeetingNamed);
            if (entry->toFirstDraft) toFirstDraft.push_back(*entry->toFirstDraft);
            ++app.outcomes[entry->outcome];
            if (entry->source) ++app.sources[*entry->source];
            if (entry->offered.value_or(false)) ++app.offered;
        }
        app.medianToMeetingNamed = median(std::move(toMeetingNamed));
        app.medianToFirstDraft = median(std::move(toFirstDraft));
        out.push_back(std::move(app));
    }
    // Most presses first. std::sort does not keep equal elements in order, so ties are settled by
    // bundleID, which is unique here because each row comes from one map key.
    std::sort(out.begin(), out.end(), [](const AppStats& a, const AppStats& b) {
        if (a.presses != b.presses) return a.presses > b.presses;
        if (platform::text::codePointLess(a.bundleID, b.bundleID)) return true;
        if (platform::text::codePointLess(b.bundleID, a.bundleID)) return false;
        // Canonically equal but different bytes: still a total order.
        return a.bundleID < b.bundleID;
    });
    return out;
}

} // namespace ostrel
