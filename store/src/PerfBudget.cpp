// The performance budget table and its report.
#include "OstrelCore/PerfBudget.h"

#include <cmath>
#include <cstdio>

namespace ostrel::PerfBudget {

namespace {

struct Entry {
    const char* path;
    double budget;
};

constexpr Entry table[] = {
    {launchToFirstFrame, 800},
    {tabSwitch, 120},
    {libraryGroups, 16},
    {askFirstToken, 1500},
};

// "%.0f" of an already rounded value prints every finite double as its whole
// number (no exponent, no locale grouping); infinities and NaN print as words.
std::string wholeNumber(double value) {
    if (value == 0) value = 0; // no "-0" for a small negative time
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return buffer;
}

} // namespace

const std::vector<std::string>& allPaths() {
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> out;
        for (const Entry& entry : table) out.emplace_back(entry.path);
        return out;
    }();
    return paths;
}

std::optional<double> budgetMs(const std::string& path) {
    for (const Entry& entry : table) {
        if (path == entry.path) return entry.budget;
    }
    return std::nullopt;
}

bool isOverBudget(const std::string& path, std::optional<double> ms) {
    std::optional<double> budget = budgetMs(path);
    return ms && budget && *ms > *budget;
}

std::vector<std::string> misses(const std::optional<Samples>& samples) {
    std::vector<std::string> out;
    if (!samples) return out;
    for (const Entry& entry : table) {
        auto it = samples->find(entry.path);
        if (it != samples->end() && it->second > entry.budget) out.emplace_back(entry.path);
    }
    return out;
}

std::string report(const std::optional<Samples>& samples) {
    if (!samples || samples->empty()) return "no perf samples";
    std::string out;
    for (const Entry& entry : table) {
        auto it = samples->find(entry.path);
        if (it == samples->end()) continue;
        if (!out.empty()) out += " \u00B7 ";
        out += entry.path;
        out += " " + wholeNumber(std::round(it->second)) + " ms / " + wholeNumber(entry.budget);
        if (it->second > entry.budget) out += " OVER";
    }
    return out;
}

} // namespace ostrel::PerfBudget
