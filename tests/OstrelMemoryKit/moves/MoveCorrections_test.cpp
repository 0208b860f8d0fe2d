/*
 * Pins down the one-line text form of move corrections: which lines parse, how corrections are
 * written back, which part of a file is read, and how a list of them changes a file's state. The
 * tests share no state, so each can be read alone. Writing leaves out the bullet that parsing
 * requires, so a round trip has to add it.
 */
#include "OstrelMemoryKit/Moves/MoveCorrections.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(MoveCorrections, LineGrammar) {
    struct Case {
        const char* line;
        std::optional<MoveCorrection> expected;
    };
    // The verb ignores case and the blanks around it are loose, but "on" and the "mv-" prefix must
    // be lower case. The date is checked by shape only: 2026-02-30 passes although there is no
    // such day, while 2026-3-5 fails for its missing zeros.
    const Case cases[] = {
        {"- done: mv-1234 on 2026-03-05", MoveCorrection::done("mv-1234", "2026-03-05")},
        {"  -\tDONE:   mv-1234 on 2026-03-05  ", MoveCorrection::done("mv-1234", "2026-03-05")},
        {"-Done: mv-1234 on 2026-02-30", MoveCorrection::done("mv-1234", "2026-02-30")},
        {"- discard: mv-AbCd", MoveCorrection::discard("mv-AbCd")},
        {"- ReStOrE: mv-1", MoveCorrection::restore("mv-1")},
        {"- done: mv-1234 ON 2026-03-05", std::nullopt},
        {"- done: mv-1234 on 2026-03-05 on 2026-03-06", std::nullopt},
        {"- done: mv-1234", std::nullopt},
        {"- done: mv-1234 on 2026-3-5", std::nullopt},
        {"- discard: MV-1234", std::nullopt},
        {"- discard: mv-12 34", std::nullopt},
        {"- discard: mv-", std::nullopt},
        {"discard: mv-1234", std::nullopt},
        {"* discard: mv-1234", std::nullopt},
        {"- - discard: mv-1234", std::nullopt},
        {"- drop: mv-1234", std::nullopt},
        {"- discard: mv-1234\r", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto parsed = MoveCorrections::parse(c.line);
        if (c.expected) {
            EXPECT_EQ(parsed, std::vector<MoveCorrection>{*c.expected}) << c.line;
        } else {
            EXPECT_TRUE(parsed.empty()) << c.line;
        }
    }
    EXPECT_TRUE(MoveCorrections::parse("").empty());
}

TEST(MoveCorrections, LinesParseBack) {
    const std::vector<MoveCorrection> all = {MoveCorrection::done("mv-1", "2026-03-05"),
                                             MoveCorrection::discard("mv-2"), MoveCorrection::restore("mv-3")};
    const std::vector<std::string> lines = MoveCorrections::lines(all);
    EXPECT_EQ(lines, (std::vector<std::string>{"done: mv-1 on 2026-03-05", "discard: mv-2", "restore: mv-3"}));
    std::string body;
    for (const std::string& line : lines) body += "- " + line + "\n";
    EXPECT_EQ(MoveCorrections::parse(body), all);
    EXPECT_EQ(all[0].id(), "mv-1");
    EXPECT_EQ(all[2].id(), "mv-3");
}

TEST(MoveCorrections, SectionOfAFile) {
    // Reading starts at the Corrections heading and stops at the next one, so mv-0 and mv-3 stay
    // out. CRLF endings are accepted here, although the grammar table has parse reject a line that
    // ends in a bare carriage return.
    const std::string file =
        "# Title\n- discard: mv-0\n\n## Corrections\r\n- discard: mv-1\r\n- restore: mv-2\r\n"
        "## Later\n- discard: mv-3\n";
    EXPECT_EQ(MoveCorrections::parseIn(file),
              (std::vector<MoveCorrection>{MoveCorrection::discard("mv-1"), MoveCorrection::restore("mv-2")}));
    EXPECT_TRUE(MoveCorrections::parseIn("- discard: mv-1\n").empty());
}

TEST(MoveCorrections, ApplyToAFileState) {
    using State = NextMoveFileState;
    const auto done = MoveCorrection::done("mv-1", "2026-03-05");
    const auto restore = MoveCorrection::restore("mv-1");
    const auto discard = MoveCorrection::discard("mv-1");
    // Corrections take effect in list order, so the later one wins: done then restore ends open,
    // restore then discard ends discarded.
    EXPECT_EQ(MoveCorrections::apply({done, restore}, State::open, "mv-1"), State::open);
    EXPECT_EQ(MoveCorrections::apply({restore, discard}, State::open, "mv-1"), State::discarded);
    EXPECT_EQ(MoveCorrections::apply({done}, State::discarded, "mv-1"), State::done);
    EXPECT_EQ(MoveCorrections::apply({}, State::done, "mv-1"), State::done);
    // Ids are compared whole: mv-1 is a prefix of mv-10 but must not touch its state.
    EXPECT_EQ(MoveCorrections::apply({discard}, State::done, "mv-10"), State::done);
}

} // namespace
} // namespace ostrel
