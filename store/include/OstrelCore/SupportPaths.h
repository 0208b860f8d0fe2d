// The default support directory and database file of the desktop application
// (kept in the macOS layout below the home folder), and the notification that
// tells the running application its data changed.
#pragma once

#include <string>

#include "OstrelPlatform/NotificationCenter.h"

namespace ostrel {

namespace OstrelPaths {

inline constexpr const char* databaseFileName = "ostrel.db";
inline constexpr const char* defaultAppName = "Ostrel";

// <home>/Library/Application Support/<appName>. The name is appended as
// given; nothing is created, tested or resolved.
std::string defaultSupportDirectoryURL(const std::string& appName);
// The support directory above plus "ostrel.db".
std::string defaultDatabaseURL(const std::string& appName);

} // namespace OstrelPaths

namespace OstrelNotifications {

// "com.ostrel.dataChanged".
const std::string& dataDidChange();

// Posts dataDidChange with no object. Reports nothing: whether the application
// runs and listens is not the sender's to know.
void postDataDidChange();
void postDataDidChange(platform::NotificationCenter& center);

} // namespace OstrelNotifications

} // namespace ostrel
