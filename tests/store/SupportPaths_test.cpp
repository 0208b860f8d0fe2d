// Tests of the default support paths and the data-changed notification.
#include "OstrelCore/SupportPaths.h"

#include <gtest/gtest.h>

#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/Paths.h"
#include "TestSupport.h"
#include "tests/store/StoreTestSupport.h"

namespace {

using ostrel::platform::NotificationCenter;
using ostrel::platform::RecordingNotificationCenter;
using ostrel::testing::ScopedEnv;

TEST(SupportPathsTest, DefaultLocationsKeepTheApplicationSupportLayout) {
    // The home folder is fixed for the test, so the expected paths can be written out whole and do
    // not depend on the account that runs it.
    ScopedEnv home("HOME", "/Users/a");
    EXPECT_EQ(ostrel::OstrelPaths::defaultDatabaseURL("Ostrel"),
              "/Users/a/Library/Application Support/Ostrel/ostrel.db");
    EXPECT_EQ(ostrel::OstrelPaths::defaultSupportDirectoryURL("Other App"),
              "/Users/a/Library/Application Support/Other App");
    // The database must lie directly in the support folder for the same name, whether the name
    // holds a space or is a single letter.
    for (const char* name : {"Ostrel", "Ostrel Dev", "x"}) {
        EXPECT_EQ(ostrel::platform::path::deletingLastComponent(ostrel::OstrelPaths::defaultDatabaseURL(name)),
                  ostrel::OstrelPaths::defaultSupportDirectoryURL(name));
    }
}

TEST(SupportPathsTest, ComputingPathsCreatesNothing) {
    ostrel::testing::TempDir home;
    ScopedEnv env("HOME", home.path());
    std::string db = ostrel::OstrelPaths::defaultDatabaseURL("Ostrel");
    EXPECT_EQ(db, home.path() + "/Library/Application Support/Ostrel/ostrel.db");
    // The home is a fresh temporary folder, so a "Library" entry in it could only have come from
    // computing the path above.
    EXPECT_FALSE(ostrel::platform::files().exists(home / "Library"));
}

TEST(SupportPathsTest, DataChangedIsPostedWithoutAnObject) {
    EXPECT_EQ(ostrel::OstrelNotifications::dataDidChange(), "com.ostrel.dataChanged");
    RecordingNotificationCenter recorder;
    ostrel::OstrelNotifications::postDataDidChange(recorder);

    // The plain form goes to the process's default center.
    NotificationCenter::replaceDefaultCenter(&recorder);
    // The recorder now stands as the default center, so this post lands in the same list as the
    // explicit one.
    ostrel::OstrelNotifications::postDataDidChange();
    // The recorder is a local, so the default must stop pointing at it before the test returns.
    NotificationCenter::replaceDefaultCenter(nullptr);

    using Posted = RecordingNotificationCenter::Posted;
    // One entry for each form of the call, in call order; the empty second member is the absent
    // object.
    EXPECT_EQ(recorder.posted(), (std::vector<Posted>{{"com.ostrel.dataChanged", std::nullopt},
                                                      {"com.ostrel.dataChanged", std::nullopt}}));
}

TEST(SupportPathsTest, PostingWithNoApplicationListeningSucceedsSilently) {
    ostrel::testing::TempDir runtime;
    // With no bus address set and an empty runtime folder, there is no session bus to find in the
    // usual places.
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.path());
    EXPECT_NO_THROW(ostrel::OstrelNotifications::postDataDidChange());
}

} // namespace
