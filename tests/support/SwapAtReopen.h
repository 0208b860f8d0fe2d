// Swaps a folder for a link to another folder at the moment the platform
// opens a checked path again (its reopen hook), so a test shows
// deterministically what a reader or a move does with a folder swapped
// between the check and the open.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <utility>

#include <unistd.h>

#include "OstrelPlatform/OpenFolder.h"

namespace ostrel::testing {

class SwapAtReopen {
public:
    // At the first reopen of a path holding `when` ("" for any), `folder`
    // is renamed aside and a link to `target` takes its name.
    SwapAtReopen(std::string folder, std::string target, std::string when = {})
        : folder_(std::move(folder)), target_(std::move(target)), when_(std::move(when)) {
        platform::setReopenHookForTesting([this](const std::string& path) {
            if (swapped_ || path.find(when_) == std::string::npos) return;
            swapped_ = std::rename(folder_.c_str(), (folder_ + ".aside").c_str()) == 0 &&
                       ::symlink(target_.c_str(), folder_.c_str()) == 0;
        });
    }
    ~SwapAtReopen() { platform::setReopenHookForTesting({}); }
    SwapAtReopen(const SwapAtReopen&) = delete;
    SwapAtReopen& operator=(const SwapAtReopen&) = delete;

    bool swapped() const { return swapped_; }

private:
    std::string folder_;
    std::string target_;
    std::string when_;
    std::atomic<bool> swapped_{false};
};

} // namespace ostrel::testing
