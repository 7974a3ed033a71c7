/*
 * Loads the connection log from the core, shows and copies it, and posts an excerpt to support.
 * Sending takes two steps: send builds the message, stores it as the preview and asks the view to
 * show it, then confirmSend posts that stored text. A refresh between the two therefore cannot
 * change what the user agreed to.
 */
#include "log_state.h"

#include "base/detach.h"
#include "base/error.h"
#include "page_texts.h"
#include "page_display.h"

#include <QClipboard>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>

namespace tamrik {

LogState::LogState(Service& service, Access access, Core& core, PageTiming timing,
                   QObject* parent)
    : PageState(timing, parent), service(service), access(std::move(access)), core(core) {
    detach(load());
}


QString LogState::shownText() const {
    return loadedLog.isEmpty() ? pageText::logEmpty : loadedLog;
}

QString LogState::monoFamily() {
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

void LogState::refresh() {
    detach(load());
}

void LogState::send() {
    const QString message = supportMessage(loadedLog, QDir::homePath());
    if (message.isEmpty()) {
        toast(pageText::nothingToSend);
        return;
    }
    // The signal is only for a changed preview, but askSend follows either way, so a repeated
    // press opens the dialog again.
    if (previewed != message) {
        previewed = message;
        emit previewChanged();
    }
    emit askSend();
}

void LogState::confirmSend() {
    detach(sendPreview());
}

void LogState::copy() {
    // The whole log as loaded, not the shortened text that goes to support.
    if (auto* clipboard = QGuiApplication::clipboard())
        clipboard->setText(loadedLog);
    toast(pageText::copied);
}

QCoro::Task<> LogState::load() {
    QPointer<LogState> self(this);
    QString text;
    try {
        text = co_await core.log();
    } catch (...) {
        text.clear(); // an unreadable log shows as an empty one
    }
    // An unchanged log emits nothing. After a failed load text is empty, so it replaces a log
    // shown earlier.
    if (!self || !self->shown() || self->loadedLog == text)
        co_return;
    self->loadedLog = text;
    emit self->changed();
}

QCoro::Task<> LogState::sendNow() {
    return post(supportMessage(loadedLog, QDir::homePath()));
}

QCoro::Task<> LogState::sendPreview() {
    return post(previewed);
}

// The message is taken by value so that it lives in the coroutine while the service is awaited,
// even if previewed changes meanwhile.
QCoro::Task<> LogState::post(QString message) {
    if (message.isEmpty()) {
        toast(pageText::nothingToSend);
        co_return;
    }
    QPointer<LogState> self(this);
    try {
        co_await service.chatSend(access, message);
        if (self)
            self->toast(pageText::sent);
    } catch (...) {
        if (self)
            self->toast(pageText::failed.arg(failureText(std::current_exception())));
    }
}

} // namespace tamrik
