/*
 * Holds chat messages in reverse of the order they arrive in and serves them as a flat item model.
 * Callers pass and receive the conversation oldest first; the reversal stays inside.
 */
#include "message_list.h"

namespace tamrik {

int MessageList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(newestFirst.size());
}

QVariant MessageList::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Bubble& message = newestFirst[size_t(index.row())];
    switch (role) {
    case TextRole:
        return message.text;
    case FromUserRole:
        return message.fromUser;
    case LinkRole:
        // Worked out from the text at each read, so there is no stored link to keep in step.
        return linkIn(message.text);
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageList::roleNames() const {
    return {{TextRole, "text"}, {FromUserRole, "fromUser"}, {LinkRole, "link"}};
}

std::vector<Bubble> MessageList::conversation() const {
    return {newestFirst.rbegin(), newestFirst.rend()};
}

void MessageList::setConversation(const std::vector<Bubble>& messages) {
    // Messages a, b, c become rows c, b, a; when d arrives the rows are d, c, b, a, which is one
    // insertion at row 0.
    std::vector<Bubble> next(messages.rbegin(), messages.rend());
    refresh(
        int(newestFirst.size()), int(next.size()),
        [&](int i, int j) { return newestFirst[size_t(i)] == next[size_t(j)]; },
        [&] { newestFirst = std::move(next); });
}

} // namespace tamrik
