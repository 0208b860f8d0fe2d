// Tests of the notification center: the real signal on a private session bus
// (skipped when dbus-daemon is not installed), silence without a bus, and the
// replaceable default center.
#include "OstrelPlatform/NotificationCenter.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <csignal>

#include <gio/gio.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "OstrelPlatform/Interruption.h"
#include "ScopedEnv.h"
#include "SessionBus.h"
#include "TestSupport.h"

namespace {

using ostrel::platform::NotificationCenter;
using ostrel::platform::RecordingNotificationCenter;
using ostrel::platform::SessionBusNotificationCenter;
using ostrel::testing::PrivateSessionBus;
using ostrel::testing::ScopedEnv;

// One signal as the listener saw it. The name and objects are filled only when the parameters have
// the type "(sas)"; for another type they stay empty and the signature alone shows what came.
struct Received {
    std::string signature;
    std::string name;
    std::vector<std::string> objects;
};

// Runs inside g_main_context_iteration on the test's own thread, so the vector needs no lock.
// userData points at that vector, which therefore has to outlive the subscription.
void onPosted(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
              gpointer userData) {
    auto* received = static_cast<std::vector<Received>*>(userData);
    Received entry;
    entry.signature = g_variant_get_type_string(parameters);
    // g_variant_get needs a format string that matches the value's type, so a signal of another
    // shape is recorded by its signature and not unpacked.
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sas)"))) {
        const gchar* name = nullptr;
        GVariantIter* objects = nullptr;
        // The "&s" form lends a pointer into the parameters instead of allocating, so each string
        // is copied into the entry before the callback returns. The iterator is allocated here and
        // has to be freed.
        g_variant_get(parameters, "(&sas)", &name, &objects);
        entry.name = name;
        const gchar* object = nullptr;
        while (g_variant_iter_next(objects, "&s", &object)) entry.objects.emplace_back(object);
        g_variant_iter_free(objects);
    }
    received->push_back(std::move(entry));
}

TEST(NotificationCenterTest, SessionBusListenerReceivesPostedSignals) {
    PrivateSessionBus bus;
    if (!bus.available()) GTEST_SKIP() << "dbus-daemon is not available";

    // GDBus delivers signal callbacks to the context that is the thread's default at the time of
    // subscribing. A private one, pushed before that, lets the loop below run the callbacks by
    // itself.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    // A connection made for an address is the test's own, unlike the shared one g_bus_get returns.
    // The message bus flag makes it register with the daemon, which routes signals only to
    // registered clients.
    GDBusConnection* listener = g_dbus_connection_new_for_address_sync(
        bus.address().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    ASSERT_NE(listener, nullptr) << (error ? error->message : "");

    std::vector<Received> received;
    // The null sender and null first argument match any sender and any notification name, so the
    // interface, member and path alone select the signal.
    guint subscription = g_dbus_connection_signal_subscribe(listener, nullptr, "com.ostrel.DistributedNotifications",
                                                            "Posted", "/com/ostrel/Notifications", nullptr,
                                                            G_DBUS_SIGNAL_FLAGS_NONE, onPosted, &received, nullptr);
    // A round trip after subscribing: the bus has then seen our match rule.
    GVariant* reply = g_dbus_connection_call_sync(listener, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetId", nullptr, G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    ASSERT_NE(reply, nullptr) << (error ? error->message : "");
    g_variant_unref(reply);

    {
        // The address is set only around the posts; the listener is already connected and does not
        // depend on the variable.
        ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());
        SessionBusNotificationCenter center;
        center.post("com.ostrel.dataChanged", std::nullopt);
        center.post("com.ostrel.app.state-request", std::string("req-1"));
    }

    // Signals arrive asynchronously, so the context is polled without blocking until both are in.
    // The deadline turns a lost signal into a failed size check below instead of a hang.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (received.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        if (!g_main_context_iteration(context, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // Taken down in the reverse order of setup: the subscription ends first, since it holds a
    // pointer to the local vector.
    g_dbus_connection_signal_unsubscribe(listener, subscription);
    g_dbus_connection_close_sync(listener, nullptr, nullptr);
    g_object_unref(listener);
    // Lets sources still queued on the context by the closing run before the context is popped and
    // released.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);

    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].signature, "(sas)");
    EXPECT_EQ(received[0].name, "com.ostrel.dataChanged");
    // A post without an object travels as an empty array, not as an array holding one empty
    // string.
    EXPECT_TRUE(received[0].objects.empty());
    EXPECT_EQ(received[1].name, "com.ostrel.app.state-request");
    EXPECT_EQ(received[1].objects, std::vector<std::string>{"req-1"});
}

TEST(NotificationCenterTest, PostingWithoutABusReturnsSilently) {
    ostrel::testing::TempDir runtime;
    {
        // Nothing configured at all: no address, and no bus socket in the runtime folder.
        ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.path());
        EXPECT_EQ(SessionBusNotificationCenter::sessionBusAddress(), std::nullopt);
        SessionBusNotificationCenter().post("com.ostrel.dataChanged", std::nullopt);
    }
    {
        // An address nobody listens on.
        ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (runtime / "no-bus"));
        SessionBusNotificationCenter().post("com.ostrel.dataChanged", std::string("x"));
    }
}

// The time includes making and destroying the temporary center as well as the post, so a wait in
// any of the three would count. The steady clock keeps a change of the system time out of the
// result.
double secondsToPost(const std::string& address) {
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address);
    const auto started = std::chrono::steady_clock::now();
    SessionBusNotificationCenter().post("com.ostrel.dataChanged", std::string("x"));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

TEST(NotificationCenterTest, APostGivesUpOnABusThatNeverAnswers) {
    ostrel::testing::TempDir dir;
    ostrel::testing::SilentBus silent(dir / "bus");
    ASSERT_TRUE(silent.available());
    // Nobody listening fails at once; the silent bus is given about a second.
    EXPECT_LT(secondsToPost("unix:path=" + (dir / "no-bus")), 0.5);
    const double waited = secondsToPost(silent.address());
    // The lower bound shows that the post did wait for an answer, the upper one that it gave up; a
    // refused connection would return far below 0.9 seconds.
    EXPECT_GE(waited, 0.9);
    EXPECT_LT(waited, 2.0);
    {
        // A stop signal noted meanwhile ends the wait at once.
        ostrel::platform::InterruptionGuard guard;
        // Checked before the signal is sent: with the default disposition still in place, SIGTERM
        // would end the whole test process.
        ASSERT_TRUE(guard.handles(SIGTERM));
        ::kill(::getpid(), SIGTERM);
        ASSERT_TRUE(ostrel::platform::interrupted());
        // Half a second is well below the 0.9 seconds the same address took above, so passing
        // means the wait was cut short.
        EXPECT_LT(secondsToPost(silent.address()), 0.5);
    }
}

// A socket bound at `path`, held open for the value's life.
class BoundSocket {
public:
    // On failure the object still exists with bound() false, so callers check that first. The path
    // must leave room for its terminating null: with a 108-byte sun_path, 107 characters fit and
    // 108 are refused.
    explicit BoundSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (fd_ < 0 || path.size() >= sizeof address.sun_path) return;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    // Closing the descriptor does not remove the socket file that bind created.
    ~BoundSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    bool bound() const { return bound_; }

private:
    int fd_;
    bool bound_ = false;
};

TEST(NotificationCenterTest, EmptyAddressFallsBackToRuntimeFolder) {
    ostrel::testing::TempDir dir;
    // A folder name the address must escape.
    const std::string runtime = dir / "run time";
    std::filesystem::create_directories(runtime);
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "");
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime);
    // A plain file named "bus" is not a socket.
    ostrel::testing::writeFile(runtime + "/bus", "");
    EXPECT_EQ(SessionBusNotificationCenter::sessionBusAddress(), std::nullopt);

    // The user's own socket there is the bus.
    std::filesystem::remove(runtime + "/bus");
    // bind fails on a path that already exists, so the plain file had to be removed first.
    BoundSocket bus(runtime + "/bus");
    ASSERT_TRUE(bus.bound());
    // The space is written as %20, as D-Bus addresses require. The socket is bound but never
    // listens, so the address comes from the file alone, without a connection.
    EXPECT_EQ(SessionBusNotificationCenter::sessionBusAddress(), "unix:path=" + dir.path() + "/run%20time/bus");
    {
        ScopedEnv unset("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        EXPECT_EQ(SessionBusNotificationCenter::sessionBusAddress(), "unix:path=" + dir.path() + "/run%20time/bus");
    }
    {
        ScopedEnv given("DBUS_SESSION_BUS_ADDRESS", "unix:path=/elsewhere");
        EXPECT_EQ(SessionBusNotificationCenter::sessionBusAddress(), "unix:path=/elsewhere") << "a set address wins";
    }
    {
        // The address variable is still empty from the outer scope, so with an empty runtime
        // folder too there is nowhere left to look.
        ScopedEnv noRuntime("XDG_RUNTIME_DIR", "");
        EXPECT_EQ(SessionBusNotificationCenter::sessionBusAddress(), std::nullopt);
    }
}

// Another user's socket in the runtime folder is not this user's bus: a post
// there would hand the notification to whoever made it.
TEST(NotificationCenterTest, AnotherUsersSocketInTheRuntimeFolderIsNoBus) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a socket that another user owns";
    const struct passwd* nobody = ::getpwnam("nobody");
    // The owner has to differ from the effective user, which is root here, so a "nobody" with uid
    // 0 would prove nothing.
    if (nobody == nullptr || nobody->pw_uid == 0) GTEST_SKIP() << "no unprivileged user (nobody) to own the socket";
    ostrel::testing::TempDir runtime;
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.path());
    BoundSocket bus(runtime / "bus");
    ASSERT_TRUE(bus.bound());
    // Establishes that the socket is accepted before its owner changes, so the ownership alone
    // explains the refusal below.
    ASSERT_NE(SessionBusNotificationCenter::sessionBusAddress(), std::nullopt) << "root's own socket is its bus";
    ASSERT_EQ(::lchown((runtime / "bus").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    EXPECT_EQ(SessionBusNotificationCenter::sessionBusAddress(), std::nullopt);
}

TEST(NotificationCenterTest, DefaultCenterCanBeReplacedAndRestored) {
    NotificationCenter& original = NotificationCenter::defaultCenter();
    RecordingNotificationCenter recorder;
    // The call returns the replacement that was in place before, null when there was none, and not
    // the built-in center.
    EXPECT_EQ(NotificationCenter::replaceDefaultCenter(&recorder), nullptr);
    NotificationCenter::defaultCenter().post("a", std::nullopt);
    NotificationCenter::defaultCenter().post("b", std::string("x"));
    // Passing null brings the original back. This has to happen before the recorder, a local, goes
    // out of scope, or the default would dangle.
    EXPECT_EQ(NotificationCenter::replaceDefaultCenter(nullptr), &recorder);
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &original);

    using Posted = RecordingNotificationCenter::Posted;
    EXPECT_EQ(recorder.posted(), (std::vector<Posted>{{"a", std::nullopt}, {"b", "x"}}));
}

} // namespace
