#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace tamrik {

// Where a credential lives at rest: the system's credential store (the Windows
// credential manager, the Secret Service on Linux). Calls take effect in the order they
// are made (the system's store runs one at a time), so a later write or removal wins.
class SecretStore {
public:
    // What the store said. `missing` is a clean "no such entry"; any other failure,
    // including a store that never answers, leaves ok and missing false.
    struct Result {
        bool ok = false;
        bool missing = false;
        QString value;
        QString error;
    };

    virtual ~SecretStore() = default;
    virtual QCoro::Task<Result> read(QString key) = 0;
    virtual QCoro::Task<Result> write(QString key, QString value) = 0;
    // Removing an entry that is not there is ok.
    virtual QCoro::Task<Result> remove(QString key) = 0;

    // Calls `asked` once, on the UI thread, when a call of this store has left for a
    // step that the store's own side takes a while to answer and that needs nothing of
    // the UI thread meanwhile (on Linux: the Secret Service asked to open the encrypted
    // session, whose key exchange it then computes). Work that would otherwise hold up
    // the store's next step can run then. Nothing is called when no such step comes
    // before `context` goes (another store, a session already open, no store at all).
    virtual void whenBusyAlone(QObject* context, std::function<void()> asked);
};

// The store of the run: the system credential store unless replaced.
SecretStore& secretStore();
// Replaces the store (tests); null restores the system one.
void setSecretStore(std::unique_ptr<SecretStore> store);

} // namespace tamrik
