// The budgets, in milliseconds, of four user-facing paths of the application,
// with the checks and a one-line report over measured times.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::PerfBudget {

using Samples = std::map<std::string, double>;

inline constexpr const char* launchToFirstFrame = "launch"; // 800 ms
inline constexpr const char* tabSwitch = "switch";          // 120 ms
inline constexpr const char* libraryGroups = "library";     // 16 ms
inline constexpr const char* askFirstToken = "ask";         // 1500 ms

// The four path names in table order.
const std::vector<std::string>& allPaths();
// Exact (case-sensitive) names; nullopt outside the table.
std::optional<double> budgetMs(const std::string& path);
// True only for a present time strictly above the budget of a known path.
bool isOverBudget(const std::string& path, std::optional<double> ms);
// The table's paths whose time is over budget, in table order.
std::vector<std::string> misses(const std::optional<Samples>& samples);
// "launch 912 ms / 800 OVER · ask 1500 ms / 1500"; "no perf samples" for no
// samples; "" when none of the samples names a path of the table.
std::string report(const std::optional<Samples>& samples);

} // namespace ostrel::PerfBudget
