// Tests of property-list reading (XML and binary forms) and of the
// running program's own path.
#include "OstrelPlatform/Bundle.h"

#include <cstdlib>

#include <gtest/gtest.h>
#include <plist/plist.h>

#include "TestSupport.h"

namespace {

using ostrel::platform::bundle::executablePath;
using ostrel::platform::bundle::propertyListString;

const char* const xmlPlist =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\"><dict>\n"
    "  <key>OstrelSupportDirectoryName</key><string>Ostrel Beta</string>\n"
    "  <key>Count</key><integer>3</integer>\n"
    "</dict></plist>\n";

TEST(Bundle, ReadsTextValuesOfXmlAndBinaryLists) {
    ostrel::testing::TempDir dir;
    ostrel::testing::writeFile(dir / "xml.plist", xmlPlist);
    EXPECT_EQ(propertyListString(dir / "xml.plist", "OstrelSupportDirectoryName"), "Ostrel Beta");
    // The key is there but holds an integer. The answer is the same as for an absent key, so a
    // caller cannot tell the two apart.
    EXPECT_EQ(propertyListString(dir / "xml.plist", "Count"), std::nullopt) << "not a text";
    EXPECT_EQ(propertyListString(dir / "xml.plist", "Missing"), std::nullopt);

    plist_t root = plist_new_dict();
    // The dictionary takes over the new string node, so freeing the root later frees both.
    plist_dict_set_item(root, "OstrelSupportDirectoryName", plist_new_string("Binary Name"));
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    plist_free(root);
    // The pointer started as null, so a failed conversion stops the test here, before a string is
    // built from it.
    ASSERT_NE(bytes, nullptr);
    // A binary list may hold NUL bytes, so the string is made with the reported length.
    ostrel::testing::writeFile(dir / "bin.plist", std::string(bytes, length));
    std::free(bytes);
    EXPECT_EQ(propertyListString(dir / "bin.plist", "OstrelSupportDirectoryName"), "Binary Name");
}

TEST(Bundle, UnreadableListsGiveNothing) {
    ostrel::testing::TempDir dir;
    ostrel::testing::writeFile(dir / "garbage.plist", "this is not a property list");
    ostrel::testing::writeFile(
        dir / "array.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>");
    ostrel::testing::writeFile(dir / "empty.plist", "");
    // The array is a well-formed list whose root is no dictionary, so there is no key to look up;
    // missing.plist is never written.
    for (const char* name : {"garbage.plist", "array.plist", "empty.plist", "missing.plist"}) {
        EXPECT_EQ(propertyListString(dir / name, "OstrelSupportDirectoryName"), std::nullopt) << name;
    }
    EXPECT_EQ(propertyListString(dir.path(), "OstrelSupportDirectoryName"), std::nullopt) << "a folder";
}

TEST(Bundle, ExecutablePathIsTheRunningTestProgram) {
    auto path = executablePath();
    ASSERT_TRUE(path.has_value());
    // This holds as long as the path of the built test program contains "platform_tests".
    EXPECT_NE(path->find("platform_tests"), std::string::npos) << *path;
}

} // namespace
