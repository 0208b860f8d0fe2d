// A private XDG data folder for tests that move files to the Trash, so the
// user's own Trash is never touched.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>

#include "TestSupport.h"

namespace ostrel::testing {

// GIO reads HOME and XDG_DATA_HOME once per process, so a test program makes
// one of these at namespace scope: the private data folder is then set while
// the program starts, before any test can reach GIO.
struct TrashSandbox {
    TempDir root;
    std::string dataHome = root / "data";
    bool sameVolumeAsHome = false;

    TrashSandbox() {
        std::filesystem::create_directories(dataHome);
        ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        // Items off the home volume go to that volume's own Trash instead.
        struct stat home {
        }, here{};
        const char* homePath = std::getenv("HOME");
        sameVolumeAsHome = homePath != nullptr && ::stat(homePath, &home) == 0 &&
                           ::stat(root.path().c_str(), &here) == 0 && home.st_dev == here.st_dev;
    }
};

} // namespace ostrel::testing
