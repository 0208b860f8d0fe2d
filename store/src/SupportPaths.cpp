// Default support paths and the data-changed notification.
#include "OstrelCore/SupportPaths.h"

#include "OstrelPlatform/Paths.h"

namespace ostrel {

namespace path = platform::path;

// Composes the default locations from the home directory down, the database path being built on
// the support folder, and names and posts the data-changed notification.
std::string OstrelPaths::defaultSupportDirectoryURL(const std::string& appName) {
    return path::join(path::join(path::homeDirectory(), "Library/Application Support"), appName);
}

std::string OstrelPaths::defaultDatabaseURL(const std::string& appName) {
    return path::join(defaultSupportDirectoryURL(appName), databaseFileName);
}

// The function-local static is built once, on first use, and callers share a reference to that one
// string.
const std::string& OstrelNotifications::dataDidChange() {
    static const std::string name = "com.ostrel.dataChanged";
    return name;
}

void OstrelNotifications::postDataDidChange() { postDataDidChange(platform::NotificationCenter::defaultCenter()); }

// Posts with no payload: the overload without arguments ends up here with the default center.
void OstrelNotifications::postDataDidChange(platform::NotificationCenter& center) {
    center.post(dataDidChange(), std::nullopt);
}

} // namespace ostrel
