// Notifications as D-Bus signals on the user's session bus, through GDBus.
// The session bus belongs to one user, so no other account receives them.
#include "OstrelPlatform/NotificationCenter.h"

#include <atomic>

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "OstrelPlatform/Environment.h"
#include "OstrelPlatform/Text.h"

namespace ostrel::platform {

namespace {

constexpr const char* objectPath = "/com/ostrel/Notifications";
constexpr const char* interfaceName = "com.ostrel.DistributedNotifications";
constexpr const char* memberName = "Posted";

std::atomic<NotificationCenter*> replacement{nullptr};

// GVariant strings must be valid UTF-8.
std::string variantText(const std::string& text) { return text::isValidUTF8(text) ? text : text::repairUTF8(text); }

} // namespace

NotificationCenter& NotificationCenter::defaultCenter() {
    if (NotificationCenter* center = replacement.load()) return *center;
    static SessionBusNotificationCenter sessionBus;
    return sessionBus;
}

NotificationCenter* NotificationCenter::replaceDefaultCenter(NotificationCenter* center) {
    return replacement.exchange(center);
}

std::optional<std::string> SessionBusNotificationCenter::sessionBusAddress() {
    if (auto address = env::get("DBUS_SESSION_BUS_ADDRESS"); address && !address->empty()) {
        return address;
    }
    // GLib would fall back to launching a bus; a notification must never do that.
    auto runtime = env::get("XDG_RUNTIME_DIR");
    if (!runtime || runtime->empty()) return std::nullopt;
    std::string socketPath = *runtime + "/bus";
    struct stat info {};
    if (::stat(socketPath.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::getuid()) {
        return std::nullopt;
    }
    gchar* escaped = g_dbus_address_escape_value(socketPath.c_str());
    std::string address = std::string("unix:path=") + escaped;
    g_free(escaped);
    return address;
}

void SessionBusNotificationCenter::post(const std::string& name, const std::optional<std::string>& object) {
    std::optional<std::string> address = sessionBusAddress();
    if (!address) return;

    // A private connection rather than g_bus_get_sync's shared one: the shared
    // connection outlives the post and ends the process when the bus goes away.
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (connection == nullptr) {
        g_clear_error(&error);
        return;
    }

    std::string nameText = variantText(name);
    GVariantBuilder objects;
    g_variant_builder_init(&objects, G_VARIANT_TYPE("as"));
    if (object) {
        std::string objectText = variantText(*object);
        g_variant_builder_add(&objects, "s", objectText.c_str());
    }
    GVariant* arguments = g_variant_new("(sas)", nameText.c_str(), &objects);

    if (g_dbus_connection_emit_signal(connection, nullptr, objectPath, interfaceName, memberName, arguments, &error)) {
        g_dbus_connection_flush_sync(connection, nullptr, nullptr);
    }
    g_clear_error(&error);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
}

} // namespace ostrel::platform
