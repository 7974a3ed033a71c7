#pragma once

#include "api/access.h"
#include "api/service.h"
#include "message_list.h"
#include "page_state.h"

#include <QCoroTask>
#include <QString>
#include <QTimer>
#include <QVariantMap>

namespace tamrik {

// The support chat: the conversation as the service last sent it, fetched at once and
// then on every tick of the poll while the screen is shown, the text being typed and the
// send. Loads are not serialised: whichever completes last sets the list.
class ChatState : public tamrik::PageState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page map")
    // The conversation, newest first: the view lays it out from the bottom up.
    Q_PROPERTY(tamrik::MessageList* messages READ messages CONSTANT)
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)
    Q_PROPERTY(QString input READ input WRITE setInput NOTIFY inputChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)

public:
    // Starts the first load and the poll.
    // `service` outlives the screen.
    ChatState(Service& service, Access access, PageTiming timing = {}, QObject* parent = nullptr);

    MessageList* messages() { return &messageList; }
    bool empty() const { return messageList.empty(); }
    QString input() const { return typed; }
    void setInput(const QString& text);
    bool sending() const { return isSending; }
    bool polling() const { return pollTimer.isActive(); }

    // The send button.
    Q_INVOKABLE void send();
    // A bubble's link: opened in the browser through the one hand-over that takes only
    // http and https; a refusal is a toast.
    Q_INVOKABLE void openLink(const QString& address);
    void close() override;

    // The routines behind the poll and the button; each completes when its work is done.
    QCoro::Task<> load();
    QCoro::Task<> sendNow();

signals:
    void emptyChanged();
    void inputChanged();
    void sendingChanged();

private:
    void setSending(bool on);

    Service& service;
    Access access;
    MessageList messageList;
    QString typed;
    bool isSending = false;
    QTimer pollTimer;
};

} // namespace tamrik
