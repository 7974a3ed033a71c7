/*
 * Shows a support conversation by fetching the whole of it at construction and on each timer tick,
 * and posts what the user typed. The slots start coroutines and detach them, so the screen may be
 * gone or closed when a reply arrives; each coroutine therefore holds a QPointer and checks it
 * after waiting. A successful send clears the input and loads again, so its message need not wait
 * for the next tick.
 */
#include "chat_state.h"

#include "base/detach.h"
#include "base/error.h"
#include "base/launcher.h"
#include "page_texts.h"

#include <QPointer>

namespace tamrik {

ChatState::ChatState(Service& service, Access access, PageTiming timing, QObject* parent)
    : PageState(timing, parent), service(service), access(std::move(access)) {
    pollTimer.setInterval(timing.chatPollMs);
    connect(&pollTimer, &QTimer::timeout, this, [this] { detach(load()); });
    detach(load());
    pollTimer.start();
}


void ChatState::setInput(const QString& text) {
    if (typed == text)
        return;
    typed = text;
    emit inputChanged();
}

void ChatState::setSending(bool on) {
    if (isSending == on)
        return;
    isSending = on;
    emit sendingChanged();
}

void ChatState::send() {
    detach(sendNow());
}

void ChatState::openLink(const QString& address) {
    try {
        openUrl(address);
    } catch (...) {
        toast(pageText::failed.arg(failureText(std::current_exception())));
    }
}

void ChatState::close() {
    pollTimer.stop();
    typed.clear();
    PageState::close();
}

QCoro::Task<> ChatState::load() {
    QPointer<ChatState> self(this);
    try {
        const std::vector<Json> received = co_await service.chat(access);
        if (!self || !self->shown())
            co_return;
        // Only what changed reaches the view: an unchanged conversation leaves it (and
        // where it is scrolled) alone, a new message adds its bubble.
        const bool wasEmpty = self->empty();
        // Emptiness is read before and after this call because the list itself does not report
        // that change.
        self->messageList.setConversation(bubbles(received));
        if (self->empty() != wasEmpty)
            emit self->emptyChanged();
    } catch (...) {
        // The last list stays; the next tick tries again.
    }
}

QCoro::Task<> ChatState::sendNow() {
    const QString text = typed.trimmed();
    // Nothing is awaited between this check and setSending(true), so a second press during a send
    // is dropped.
    if (text.isEmpty() || isSending || !shown())
        co_return;
    setSending(true);
    QPointer<ChatState> self(this);
    try {
        co_await service.chatSend(access, text);
        if (self && self->shown()) {
            self->setInput(QString());
            co_await self->load();
        }
    } catch (...) {
        // The input is cleared only after the service call succeeds, so a failed send leaves the
        // text to be tried again.
        if (self)
            self->toast(pageText::notSent.arg(failureText(std::current_exception())));
    }
    if (self)
        self->setSending(false);
}

} // namespace tamrik
