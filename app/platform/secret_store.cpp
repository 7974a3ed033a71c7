#if !defined(_WIN32)
// GIO's headers name a structure member "signals", which Qt keeps as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")
#endif

#include "secret_store.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <qt6keychain/keychain.h>

namespace tamrik {

namespace {

using namespace std::chrono_literals;

// A locked store may wait for a password prompt nobody sees; past this the entry is
// treated as out of reach and the caller falls back.
constexpr auto storeWait = 10s;

const QString service = QStringLiteral(TAMRIK_PRODUCT);

template <typename Job> QCoro::Task<SecretStore::Result> finish(Job* job) {
    QPointer<QKeychain::Job> guard(job);
    job->setAutoDelete(true);
    // Listening before the start, so that no answer can slip by.
    auto finished = qCoro(job, &QKeychain::Job::finished, storeWait);
    job->start();
    const auto done = co_await std::move(finished);
    SecretStore::Result r;
    if (!done || !guard) {
        r.error = QStringLiteral("the credential store did not answer");
        co_return r;
    }
    switch (job->error()) {
    case QKeychain::NoError:
        r.ok = true;
        if constexpr (std::is_same_v<Job, QKeychain::ReadPasswordJob>)
            r.value = job->textData();
        break;
    case QKeychain::EntryNotFound:
        r.missing = true;
        break;
    default:
        r.error = job->errorString();
        break;
    }
    co_return r;
}

#if !defined(_WIN32)
// A watch on the session bus for the Secret Service's session request. GDBus keeps one
// connection to the session bus per process, the one the Secret Service's client calls
// over, so a filter on it sees that request leave.
struct SessionWatch {
    QPointer<QObject> context;
    std::function<void()> asked;
    std::atomic<bool> seen{false};
    bool done = false;
    GDBusConnection* bus = nullptr;
    guint filter = 0;
};
using Watch = std::shared_ptr<SessionWatch>;

// On the UI thread: the filter goes, and `asked` runs if the request was seen in time.
void endWatch(const Watch& w, bool seen) {
    if (w->done)
        return;
    w->done = true;
    if (w->bus) {
        g_dbus_connection_remove_filter(w->bus, w->filter);
        g_object_unref(w->bus);
        w->bus = nullptr;
    }
    if (seen && w->context)
        w->asked();
}

// On GDBus's own thread: it only notes the request and hands the call to the UI thread.
GDBusMessage* noteSessionAsked(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                               gpointer data) {
    const Watch& w = *static_cast<Watch*>(data);
    if (!incoming &&
        g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
        g_strcmp0(g_dbus_message_get_interface(message), "org.freedesktop.Secret.Service") == 0 &&
        g_strcmp0(g_dbus_message_get_member(message), "OpenSession") == 0 &&
        !w->seen.exchange(true))
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [w] { endWatch(w, true); }, Qt::QueuedConnection);
    return message;
}

void watchSession(QObject* context, std::function<void()> asked) {
    auto w = std::make_shared<SessionWatch>();
    w->context = context;
    w->asked = std::move(asked);
    QObject::connect(context, &QObject::destroyed, QCoreApplication::instance(),
                     [w] { endWatch(w, false); });
    g_bus_get(
        G_BUS_TYPE_SESSION, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<Watch> held(static_cast<Watch*>(data));
            const Watch w = *held;
            GError* error = nullptr;
            GDBusConnection* bus = g_bus_get_finish(result, &error);
            if (error)
                g_error_free(error);
            if (!bus)
                return;
            if (w->done) {
                g_object_unref(bus);
                return;
            }
            w->bus = bus;
            w->filter = g_dbus_connection_add_filter(
                bus, noteSessionAsked, new Watch(w),
                [](gpointer held) { delete static_cast<Watch*>(held); });
        },
        new Watch(w));
}
#endif

class SystemSecretStore final : public SecretStore {
public:
#if !defined(_WIN32)
    void whenBusyAlone(QObject* context, std::function<void()> asked) override {
        watchSession(context, std::move(asked));
    }
#endif
    QCoro::Task<Result> read(QString key) override {
        auto* job = new QKeychain::ReadPasswordJob(service);
        job->setKey(key);
        co_return co_await finish(job);
    }
    QCoro::Task<Result> write(QString key, QString value) override {
        auto* job = new QKeychain::WritePasswordJob(service);
        job->setKey(key);
        job->setTextData(value);
        co_return co_await finish(job);
    }
    QCoro::Task<Result> remove(QString key) override {
        auto* job = new QKeychain::DeletePasswordJob(service);
        job->setKey(key);
        Result r = co_await finish(job);
        if (r.missing) {
            r.ok = true;
            r.missing = false;
        }
        co_return r;
    }
};

} // namespace

void SecretStore::whenBusyAlone(QObject*, std::function<void()>) {}

namespace {

std::unique_ptr<SecretStore>& current() {
    static std::unique_ptr<SecretStore> store;
    return store;
}

} // namespace

SecretStore& secretStore() {
    if (!current())
        current() = std::make_unique<SystemSecretStore>();
    return *current();
}

void setSecretStore(std::unique_ptr<SecretStore> store) {
    current() = std::move(store);
}

} // namespace tamrik
