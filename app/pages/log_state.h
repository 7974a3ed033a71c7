#pragma once

#include "api/access.h"
#include "api/service.h"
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
    // Exactly what a confirmed send posts, shown before it goes.
    Q_PROPERTY(QString preview READ preview NOTIFY previewChanged)

public:
    // Starts the first load.
    // `service` and `core` outlive the screen.
    LogState(Service& service, Access access, Core& core, PageTiming timing = {},
             QObject* parent = nullptr);

    QString text() const { return loadedLog; }
    QString shownText() const;
    bool empty() const { return loadedLog.isEmpty(); }
    static QString monoFamily();

    QString preview() const { return previewed; }

    // The refresh and copy icons, "Отправить в поддержку" (which shows what would go, or
    // says there is nothing), and the preview's "Отправить".
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void copy();
    Q_INVOKABLE void send();
    Q_INVOKABLE void confirmSend();

    // The routines behind the buttons; each completes when its work is done. sendNow
    // posts what the loaded log gives now; sendPreview what the preview showed.
    QCoro::Task<> load();
    QCoro::Task<> sendNow();
    QCoro::Task<> sendPreview();

signals:
    void changed();
    void previewChanged();
    // The preview is ready to be shown.
    void askSend();

private:
    Service& service;
    Access access;
    Core& core;
    QCoro::Task<> post(QString message);

    QString loadedLog;
    QString previewed;
};

} // namespace tamrik
