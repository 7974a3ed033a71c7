#pragma once

#include "page_display.h"
#include "refreshed_list.h"

#include <vector>

namespace tamrik {

// The support chat's messages, newest first: the view lays them out from the bottom up, so
// the newest is row 0 and lowest. A poll brings the whole conversation through
// RefreshedList: one new message inserts one row, an unchanged one emits nothing.
class MessageList : public RefreshedList {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the chat controller's list")

public:
    enum Role {
        TextRole = Qt::UserRole + 1, // "text": as received, shown unchanged
        FromUserRole,                // "fromUser": this user wrote it (else support did)
        LinkRole,                    // "link": the web address it holds, "" when none
    };

    using RefreshedList::RefreshedList;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The conversation in the service's order, oldest first.
    std::vector<Bubble> conversation() const;
    bool empty() const { return newestFirst.empty(); }
    // Takes the conversation, oldest first, as the service sends it.
    void setConversation(const std::vector<Bubble>& messages);

private:
    std::vector<Bubble> newestFirst;
};

} // namespace tamrik
