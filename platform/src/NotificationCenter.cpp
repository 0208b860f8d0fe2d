// Notifications as D-Bus signals on the user's session bus, through GDBus.
// The session bus belongs to one user, so no other account receives them.
#include "OstrelPlatform/NotificationCenter.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "OstrelPlatform/Environment.h"
#include "OstrelPlatform/Interruption.h"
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

namespace {

// One post, connect to close, ends within this much however the bus behaves:
// a stopped daemon or a stale address another program now holds accepts the
// connection and never answers the handshake.
constexpr gint64 kPostBoundMicroseconds = 1'000'000;
// After giving up, how long a cancelled step may take to report back before
// it is left behind (the bus's greeting call cannot be cancelled at all).
constexpr gint64 kCancelGraceMicroseconds = 100'000;

// What an asynchronous step reports to the loop that waits for it. Kept on
// the heap and owned jointly: a step left behind may still report later.
struct Step {
    std::atomic<int> references{2};
    bool done = false;
    GDBusConnection* connection = nullptr;

    void release() {
        if (references.fetch_sub(1) != 1) return;
        if (connection != nullptr) g_object_unref(connection);
        delete this;
    }
};

void connected(GObject*, GAsyncResult* result, gpointer data) {
    auto* step = static_cast<Step*>(data);
    step->connection = g_dbus_connection_new_for_address_finish(result, nullptr);
    step->done = true;
    step->release();
}

void flushed(GObject* source, GAsyncResult* result, gpointer data) {
    auto* step = static_cast<Step*>(data);
    g_dbus_connection_flush_finish(G_DBUS_CONNECTION(source), result, nullptr);
    step->done = true;
    step->release();
}

void closed(GObject* source, GAsyncResult* result, gpointer data) {
    auto* step = static_cast<Step*>(data);
    g_dbus_connection_close_finish(G_DBUS_CONNECTION(source), result, nullptr);
    step->done = true;
    step->release();
}

// The contexts of steps left behind stay reachable for the life of the
// process: such a step may still report into its context, and the report
// then refers to it.
void keepLeftBehind(GMainContext* context) {
    static std::mutex mutex;
    static std::vector<GMainContext*>* leftBehind = new std::vector<GMainContext*>;
    std::lock_guard<std::mutex> lock(mutex);
    leftBehind->push_back(g_main_context_ref(context));
}

// A private main context that wakes every few milliseconds, so the wait
// sees its deadline and a stop signal without a callback to end it.
class PostLoop {
public:
    PostLoop() : context_(g_main_context_new()), tick_(g_timeout_source_new(10)) {
        g_source_set_callback(
            tick_, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
        g_source_attach(tick_, context_);
        g_main_context_push_thread_default(context_);
    }
    ~PostLoop() {
        g_cancellable_cancel(cancellable_);
        g_object_unref(cancellable_);
        g_main_context_pop_thread_default(context_);
        g_source_destroy(tick_);
        g_source_unref(tick_);
        g_main_context_unref(context_);
    }
    PostLoop(const PostLoop&) = delete;
    PostLoop& operator=(const PostLoop&) = delete;

    GCancellable* cancellable() const { return cancellable_; }

    // Runs the context until `step` is done, the post's deadline has passed
    // or a stop signal was noted. Past the deadline the step is cancelled
    // and given a short grace to report. Whether it finished in time.
    bool wait(Step& step) {
        while (!step.done && g_get_monotonic_time() < deadline_ && !interrupted()) {
            g_main_context_iteration(context_, TRUE);
        }
        if (step.done) return true;
        g_cancellable_cancel(cancellable_);
        const gint64 grace = g_get_monotonic_time() + kCancelGraceMicroseconds;
        while (!step.done && g_get_monotonic_time() < grace) g_main_context_iteration(context_, TRUE);
        if (!step.done) keepLeftBehind(context_);
        return false;
    }

private:
    GMainContext* context_;
    GSource* tick_;
    GCancellable* cancellable_ = g_cancellable_new();
    const gint64 deadline_ = g_get_monotonic_time() + kPostBoundMicroseconds;
};

} // namespace

void SessionBusNotificationCenter::post(const std::string& name, const std::optional<std::string>& object) {
    std::optional<std::string> address = sessionBusAddress();
    if (!address) return;

    PostLoop loop;
    // A private connection rather than g_bus_get's shared one: the shared
    // connection outlives the post and ends the process when the bus goes away.
    auto* connecting = new Step;
    g_dbus_connection_new_for_address(address->c_str(),
                                      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                      nullptr, loop.cancellable(), connected, connecting);
    const bool connectedInTime = loop.wait(*connecting);
    GDBusConnection* connection = connectedInTime ? std::exchange(connecting->connection, nullptr) : nullptr;
    connecting->release();
    if (connection == nullptr) return;

    std::string nameText = variantText(name);
    GVariantBuilder objects;
    g_variant_builder_init(&objects, G_VARIANT_TYPE("as"));
    if (object) {
        std::string objectText = variantText(*object);
        g_variant_builder_add(&objects, "s", objectText.c_str());
    }
    GVariant* arguments = g_variant_new("(sas)", nameText.c_str(), &objects);

    if (g_dbus_connection_emit_signal(connection, nullptr, objectPath, interfaceName, memberName, arguments, nullptr)) {
        auto* flushing = new Step;
        g_dbus_connection_flush(connection, loop.cancellable(), flushed, flushing);
        loop.wait(*flushing);
        flushing->release();
    }
    auto* closing = new Step;
    g_dbus_connection_close(connection, nullptr, closed, closing);
    loop.wait(*closing);
    closing->release();
    g_object_unref(connection);
}

} // namespace ostrel::platform
