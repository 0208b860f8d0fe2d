// Tests of the performance budget table, its checks and its report.
#include "OstrelCore/PerfBudget.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

namespace PerfBudget = ostrel::PerfBudget;
using Samples = PerfBudget::Samples;

TEST(PerfBudgetTest, TableAndChecks) {
    EXPECT_EQ(PerfBudget::allPaths(), (std::vector<std::string>{"launch", "switch", "library", "ask"}));
    EXPECT_EQ(PerfBudget::budgetMs("ask"), 1500);
    EXPECT_EQ(PerfBudget::budgetMs("launch"), 800);
    // Path names match by exact case, and an unknown one has no budget.
    EXPECT_EQ(PerfBudget::budgetMs("Ask"), std::nullopt);

    // The budget itself is still within budget: 16 passes and 16.01 does not. A missing sample or
    // a path outside the table is not over.
    EXPECT_FALSE(PerfBudget::isOverBudget("library", 16));
    EXPECT_TRUE(PerfBudget::isOverBudget("library", 16.01));
    EXPECT_FALSE(PerfBudget::isOverBudget("library", std::nullopt));
    EXPECT_FALSE(PerfBudget::isOverBudget("other", 1e9));

    EXPECT_TRUE(PerfBudget::misses(std::nullopt).empty());
    // The misses come back in table order, not in the order given here: 900 exceeds 800, 121
    // exceeds 120, and 10 is well under 1500.
    EXPECT_EQ(PerfBudget::misses(Samples{{"switch", 121}, {"launch", 900}, {"ask", 10}}),
              (std::vector<std::string>{"launch", "switch"}));
}

TEST(PerfBudgetTest, Report) {
    struct Case {
        const char* name;
        std::optional<Samples> samples;
        std::string line;
    };
    // The shown figure is rounded but the check uses the raw sample, so 16.5 prints as 17 and is
    // over 16. Samples that are all outside the table give an empty line, unlike having no
    // samples. A value of -0.2 prints as 0, without a minus sign.
    const Case cases[] = {
        {"absent", std::nullopt, "no perf samples"},
        {"empty", Samples{}, "no perf samples"},
        {"outside the table", Samples{{"boot", 5}}, ""},
        {"example", Samples{{"launch", 912.4}, {"ask", 1500}}, "launch 912 ms / 800 OVER \u00B7 ask 1500 ms / 1500"},
        {"unrounded comparison", Samples{{"switch", 119.6}}, "switch 120 ms / 120"},
        {"half away from zero", Samples{{"library", 16.5}}, "library 17 ms / 16 OVER"},
        {"table order", Samples{{"ask", 1}, {"library", 2}, {"switch", 3}, {"launch", 4}},
         "launch 4 ms / 800 \u00B7 switch 3 ms / 120 \u00B7 library 2 ms / 16 \u00B7 ask 1 ms / 1500"},
        {"huge", Samples{{"ask", 1e20}}, "ask 100000000000000000000 ms / 1500 OVER"},
        {"infinite", Samples{{"ask", std::numeric_limits<double>::infinity()}}, "ask inf ms / 1500 OVER"},
        {"small negative", Samples{{"ask", -0.2}}, "ask 0 ms / 1500"},
    };
    for (const Case& c : cases) EXPECT_EQ(PerfBudget::report(c.samples), c.line) << c.name;
}

} // namespace
