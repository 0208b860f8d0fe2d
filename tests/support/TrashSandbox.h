// A private XDG data folder for tests that move files to the Trash, so the
// user's own Trash is never touched.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>

#include "TestSupport.h"

namespace ostrel::testing {

// A test file takes the program's one sandbox at namespace scope
// (`trashSandbox()`): the private data folder is then set while the program
// starts, before any test can reach the Trash, and two files of one program
// never point XDG_DATA_HOME at two folders.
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

inline const TrashSandbox& trashSandbox() {
    static const TrashSandbox sandbox;
    return sandbox;
}

} // namespace ostrel::testing
