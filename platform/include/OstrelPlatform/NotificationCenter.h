// System-wide notifications to other programs of the same user: a small
// interface, its default implementation (a signal on the user's D-Bus session
// bus) and a recorder that tests put in its place.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::platform {

class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;

    // Fire and forget: the sender never learns whether anyone listens, and a
    // center that cannot deliver (no bus) does nothing and reports nothing.
    virtual void post(const std::string& name, const std::optional<std::string>& object) = 0;

    // The process-wide center: the session-bus center unless a test replaced it.
    static NotificationCenter& defaultCenter();
    // Makes `center` the default (nullptr restores the session-bus center) and
    // returns the previous replacement, nullptr when there was none. The caller
    // keeps `center` alive while it is installed.
    static NotificationCenter* replaceDefaultCenter(NotificationCenter* center);
};

// Emits the signal "Posted" of interface "com.ostrel.DistributedNotifications"
// at object path "/com/ostrel/Notifications" with the arguments (s name,
// as object): the array holds the object text, or nothing when there is none.
// The bus is found through DBUS_SESSION_BUS_ADDRESS, else the socket
// $XDG_RUNTIME_DIR/bus; no bus is ever launched. Each post uses a connection
// of its own, flushed and closed before it returns. A post ends within about
// a second whatever the bus does (one that accepts and never answers
// included), and at once when a stop signal is noted (platform::interrupted);
// what it could not finish by then is given up silently, as with no bus.
class SessionBusNotificationCenter : public NotificationCenter {
public:
    void post(const std::string& name, const std::optional<std::string>& object) override;

    // The address this center would use now; nullopt when none is configured.
    static std::optional<std::string> sessionBusAddress();
};

// Keeps every post in order, for tests.
class RecordingNotificationCenter : public NotificationCenter {
public:
    struct Posted {
        std::string name;
        std::optional<std::string> object;
        bool operator==(const Posted&) const = default;
    };

    void post(const std::string& name, const std::optional<std::string>& object) override {
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.push_back(Posted{name, object});
    }
    std::vector<Posted> posted() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return posted_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Posted> posted_;
};

} // namespace ostrel::platform
