// search_meetings and list_participants over the same folders at several
// thread counts: every reply byte for byte the one-thread run's, whatever
// order the workers finish in.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OstrelMCP/MCPServer.h"
#include "OstrelPlatform/Json.h"
#include "ScanFolders.h"
#include "ScopedEnv.h"
#include "TestSupport.h"

namespace {

using ostrel::MCPServer;
using ostrel::platform::Json;
using ostrel::testing::ScopedEnv;
using ostrel::testing::TempDir;

// Searches of every kind: terms in the folder's scripts, phrases and words
// no file holds, newest first and by relevance, filtered by participant and
// dates, pages deep into the results, and none at all (the listing).
std::vector<Json> searches(uint64_t seed) {
    // The seed alone fixes the generated list, so a failing search comes up again on the next run.
    ostrel::testing::XorShift pick{seed};
    const std::vector<std::string>& words = ostrel::testing::scanWords();
    auto word = [&] { return words[pick(words.size())]; };
    std::vector<Json> out = {Json::object(),
                             {{"limit", 100}},
                             {{"query", "quuxly"}},
                             {{"query", "\"\""}},
                             {{"participant", "Omar Said"}, {"limit", 7}, {"offset", 3}},
                             {{"date_from", "2026-12-01"}, {"date_to", "2026-12-08"}}};
    for (int i = 0; i < 10; ++i) {
        Json search = {{"query", pick(3) == 0 ? word() + " " + word() : word()}};
        if (pick(2) == 0) search["sort"] = "relevance";
        if (pick(3) == 0) search["participant"] = pick(2) == 0 ? "Hannah Cole" : "speaker 2";
        if (pick(4) == 0) search["date_from"] = "2026-11-10";
        // With pick(n) below n, as the word lookup above needs, the limit runs from 1 to 30 and
        // the offset from 0 to 19, so some pages start past the last match.
        search["limit"] = 1 + static_cast<int>(pick(30));
        if (pick(2) == 0) search["offset"] = static_cast<int>(pick(20));
        if (pick(5) == 0) search["include_content"] = true;
        out.push_back(search);
    }
    return out;
}

// The expected reply is the server's own at one thread, not a stored text. This shows that the
// thread count changes nothing, not that the results themselves are right.
void expectSameAtEveryThreadCount(const std::string& folder, const std::vector<Json>& calls) {
    TempDir home;
    std::ostringstream warnings;
    // The clock returns the same instant on each call, so time passing between two runs cannot
    // make their replies differ.
    MCPServer server([] { return ostrel::platform::Instant{1.8e9}; }, warnings);
    // The home folder is a new temporary one and the folder is given outright, so the user's own
    // configuration plays no part.
    server.resolver = {home.path(), folder};
    std::vector<Json> requests;
    for (const Json& arguments : calls) requests.push_back({{"name", "search_meetings"}, {"arguments", arguments}});
    requests.push_back({{"name", "list_participants"}, {"arguments", Json::object()}});
    for (const Json& request : requests) {
        std::string reference;
        {
            // The inner block destroys this setting before the loop below makes its own for the
            // same variable, so the two never overlap.
            ScopedEnv one("OSTREL_SCAN_THREADS", "1");
            reference = server.toolCall(1, request).dump();
        }
        for (int threads : ostrel::testing::scanThreadCounts()) {
            ScopedEnv set("OSTREL_SCAN_THREADS", std::to_string(threads));
            // Both calls pass the same id, 1, so the whole serialized reply can be compared as
            // text.
            EXPECT_EQ(server.toolCall(1, request).dump(), reference) << request.dump() << " at " << threads;
        }
    }
}

TEST(ScanThreads, SearchesAreTheOneThreadSearchesOverGeneratedFolders) {
    for (uint64_t seed : {11u, 4321u}) {
        TempDir folder;
        // The seed that writes the folder also picks the searches made over it.
        ostrel::testing::writeScanFolder(folder.path(), 120, seed);
        expectSameAtEveryThreadCount(folder.path(), searches(seed));
    }
}

TEST(ScanThreads, SearchesAreTheOneThreadSearchesOverTheExamples) {
    expectSameAtEveryThreadCount(ostrel::testing::sourceDir() + "/examples/transcripts", searches(3));
}

TEST(ScanThreads, AMissingFolderIsAnErrorAtEveryThreadCount) {
    TempDir home;
    // Nothing creates this path. Comparing whole replies means the text for a missing folder must
    // also match at each thread count.
    expectSameAtEveryThreadCount(home / "nowhere", {{{"query", "pricing"}}, Json::object()});
}

} // namespace
