#include "secret_store.h"

#include "base/load_ahead.h"

#include <QCoroSignal>
#include <QPointer>
#include <chrono>
#include <qt6keychain/keychain.h>

namespace tamrik {

namespace {

using namespace std::chrono_literals;

// A locked store may wait for a password prompt nobody sees; past this the entry is
// treated as out of reach and the caller falls back.
constexpr auto storeWait = 10s;

const QString service = QStringLiteral(TAMRIK_PRODUCT);

// The Secret Service's client library that the credential store loads at its first job,
// loaded ahead bound to itself (see loadAhead); what it links (GLib, GIO, libgcrypt) is
// mapped by then, and it binds to those same copies. Linux only; elsewhere the store is
// the system's own API.
void storeLibraryAhead() {
#if defined(Q_OS_LINUX)
    static const bool loaded = (loadAhead({"libsecret-1.so.0"}), true);
    Q_UNUSED(loaded);
#endif
}

template <typename Job> QCoro::Task<SecretStore::Result> finish(Job* job) {
    storeLibraryAhead();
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

class SystemSecretStore final : public SecretStore {
public:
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
