// Runs the keyword counter's walks with one form of their chunk test for one
// scope, and puts the form in use before back afterwards, even when an
// assertion leaves the test early: the tests after it in the same process
// must still take the processor's own form.
#pragma once

#include "OstrelMarkdownKit/src/QueryWords.h"

namespace ostrel::testing {

class ChunkForm {
public:
    explicit ChunkForm(bool wide) : before_(query_words::useWideChunks(wide)) {}
    ~ChunkForm() { query_words::useWideChunks(before_); }
    ChunkForm(const ChunkForm&) = delete;
    ChunkForm& operator=(const ChunkForm&) = delete;

private:
    bool before_;
};

} // namespace ostrel::testing
