#pragma once

#include "api/access.h"
#include "core/core.h"
#include "page_state.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

namespace tamrik {

// The connection log: the engine's output as the tunnel core keeps it, loaded when the
// screen opens and on refresh (the screen does not follow the log), copied whole, and
// its error lines sent to support. Sends are not serialised: each press sends again.
class LogState : public tamrik::PageState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page map")
    // The log as last loaded.
    Q_PROPERTY(QString text READ text NOTIFY changed)
    // What the log area shows: the log, or the empty-log text.
    Q_PROPERTY(QString shownText READ shownText NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    // The system's fixed-width family, for the log area.
    Q_PROPERTY(QString monoFamily READ monoFamily CONSTANT)

public:
    // Starts the first load.
    LogState(Access access, Core& core, PageTiming timing = {}, QObject* parent = nullptr);

    QString text() const { return loadedLog; }
    QString shownText() const;
    bool empty() const { return loadedLog.isEmpty(); }
    static QString monoFamily();

    // The refresh and copy icons, and "Отправить в поддержку".
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void copy();
    Q_INVOKABLE void send();

    // The routines behind the buttons; each completes when its work is done.
    QCoro::Task<> load();
    QCoro::Task<> sendNow();

signals:
    void changed();

private:
    Access access;
    Core& core;
    QString loadedLog;
};

} // namespace tamrik
