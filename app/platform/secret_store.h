#pragma once

#include <QCoroTask>
#include <QString>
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
};

// The store of the run: the system credential store unless replaced.
SecretStore& secretStore();
// Replaces the store (tests); null restores the system one.
void setSecretStore(std::unique_ptr<SecretStore> store);

} // namespace tamrik
